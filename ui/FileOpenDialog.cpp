#include "ui/FileOpenDialog.h"

#include <QFileSystemModel>
#include <QLineEdit>

namespace orv {

std::vector<FileOpenDialog::FilterEntry> FileOpenDialog::ParseFrameworkFilter(
    const QString& filter) {
    std::vector<FilterEntry> entries;
    const QStringList parts = filter.split(QLatin1Char('|'));
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty()) {
            break;
        }
        FilterEntry entry;
        entry.description = parts[i];
        for (const QString& pattern : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            if (!pattern.trimmed().isEmpty()) {
                entry.patterns << pattern.trimmed();
            }
        }
        entries.push_back(entry);
    }
    return entries;
}

QStringList FileOpenDialog::PatternsFromTypedText(const QString& text) {
    if (!text.contains(QLatin1Char('*')) && !text.contains(QLatin1Char('?'))) {
        return {};
    }
    QStringList patterns;
    for (const QString& part : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        for (const QString& word : part.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            patterns << word;
        }
    }
    return patterns;
}

FileOpenDialog::FileOpenDialog(QWidget* owner, const QString& filter, const QString& initialFile)
    : QFileDialog(owner, QStringLiteral("Abrir")), filters_(ParseFrameworkFilter(filter)) {
    setOption(QFileDialog::DontUseNativeDialog, true);
    setOption(QFileDialog::ReadOnly, false);
    setFileMode(QFileDialog::ExistingFiles);
    setAcceptMode(QFileDialog::AcceptOpen);
    QStringList descriptions;
    for (const FilterEntry& entry : filters_) {
        descriptions << entry.description;
    }
    // Qt reads the patterns from the parentheses of the description and splits them at
    // blanks only ("*.icm;" would match nothing), so the dialog's own choice is replaced by
    // the framework's patterns each time a filter is chosen.
    setNameFilters(descriptions);
    connect(this, &QFileDialog::filterSelected, this, [this](const QString& description) {
        for (const FilterEntry& entry : filters_) {
            if (entry.description == description) {
                UsePatterns(entry.patterns);
            }
        }
    });
    if (!filters_.empty()) {
        UsePatterns(filters_.front().patterns);
    }
    if (!initialFile.isEmpty()) {
        selectFile(initialFile);
    }
}

QFileSystemModel* FileOpenDialog::Model() const {
    return findChild<QFileSystemModel*>();
}

void FileOpenDialog::UsePatterns(const QStringList& patterns) {
    if (QFileSystemModel* model = Model()) {
        // Without QDir::CaseSensitive the model matches names ignoring case.
        model->setFilter(model->filter() & ~QDir::CaseSensitive);
        model->setNameFilters(patterns);
    }
}

QStringList FileOpenDialog::ActivePatterns() const {
    QFileSystemModel* model = Model();
    return model ? model->nameFilters() : QStringList();
}

void FileOpenDialog::accept() {
    auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    const QStringList typed = edit ? PatternsFromTypedText(edit->text()) : QStringList();
    if (!typed.isEmpty()) {
        // Wildcards in the name field list the matching files; the dialog stays open.
        UsePatterns(typed);
        return;
    }
    QFileDialog::accept();
}

}  // namespace orv
