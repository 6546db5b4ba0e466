/*
 * Maps string ids to texts read once from the strings.json resource on first lookup.
 */
#include "ui/StringTable.h"

#include <QFile>

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include "ui/Resources.h"

namespace orv {

QString LoadString(unsigned id) {
    // Resources must be registered before the resource file is opened.
    EnsureResources();
    static const QHash<unsigned, QString> table = [] {
        QHash<unsigned, QString> result;
        QFile file(QStringLiteral(":/strings.json"));
        // An unreadable file leaves the table empty, so every lookup yields an empty string.
        if (file.open(QIODevice::ReadOnly)) {
            QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
            for (auto it = root.begin(); it != root.end(); ++it) {
                result.insert(it.key().toUInt(), it.value().toString());
            }
        }
        return result;
    }();
    return table.value(id);
}

}  // namespace orv
