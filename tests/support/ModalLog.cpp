/*
 * Reads the log path from ORVANTA_MODAL_LOG on every use. When it is set, ModalHost runs scripted
 * and each modal appends one line: style in hex, owner, and text with newlines written as \n, so
 * each window stays on one line. The file is opened per line; a failed open drops the line.
 */
#include "support/ModalLog.h"

#include <QFile>

#include "ui/ModalHost.h"

namespace orv::test {
namespace {

QString LogPath() {
    return QString::fromLocal8Bit(qgetenv("ORVANTA_MODAL_LOG"));
}

void Append(const QByteArray& line) {
    QFile log(LogPath());
    if (log.open(QIODevice::WriteOnly | QIODevice::Append)) {
        log.write(line + '\n');
    }
}

}  // namespace

void AppendToModalLog(const char* line) {
    Append(QByteArray(line));
}

void InstallModalLogFromEnvironment() {
    if (LogPath().isEmpty()) {
        return;
    }
    ModalHost::SetScripted(true);
    ModalHost::SetObserver([](const ShownModal& modal) {
        QString text = modal.text;
        text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
        Append(
            QStringLiteral("%1|%2|%3").arg(modal.style, 0, 16).arg(modal.ownerName, text).toUtf8());
    });
}

}  // namespace orv::test
