#pragma once

#include <QFileDialog>
#include <QStringList>
#include <vector>

class QFileSystemModel;

namespace orv {

// The file-open dialog of the program: Qt's own dialog (also where the desktop offers a
// native one, so that it behaves the same everywhere) with several existing files to choose.
// It takes the filter in the framework's form ("desc|pat; pat|desc|pat||"): the descriptions
// are shown as written, and each pattern matches file names ignoring case, since profiles
// often come as .ICC or .Icm. The file-name field starts with `initialFile`; wildcards typed
// there (as the initial "*.icc; *.icm") choose which files are listed instead of opening.
class FileOpenDialog : public QFileDialog {
    Q_OBJECT
public:
    FileOpenDialog(QWidget* owner, const QString& filter, const QString& initialFile);

    // The patterns by which the dialog lists files now.
    QStringList ActivePatterns() const;

    // "desc|a; b|desc2|c||" as pairs of description and patterns.
    struct FilterEntry {
        QString description;
        QStringList patterns;
    };
    static std::vector<FilterEntry> ParseFrameworkFilter(const QString& filter);
    // "*.icc; *.icm" (blanks and semicolons between) as single patterns; empty when the text
    // holds no wildcard, that is when it names a file.
    static QStringList PatternsFromTypedText(const QString& text);

    void accept() override;

private:
    void UsePatterns(const QStringList& patterns);
    QFileSystemModel* Model() const;

    std::vector<FilterEntry> filters_;
};

}  // namespace orv
