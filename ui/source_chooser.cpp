#include "ui/source_chooser.h"

#include "catalogue/disc_source.h"
#include "platform/file_layer.h"

#include <QFileDialog>
#include <QFileInfo>

namespace source_chooser {
namespace {

Chooser& Current() {
    static Chooser chooser;
    return chooser;
}

// A file dialog that opens a file as usual and, where a plain one would
// only step into a folder, opens a folder that holds DVD-Video.
class SourceFileDialog : public QFileDialog {
public:
    SourceFileDialog(QWidget* parent, const QString& startDir)
        : QFileDialog(parent, QString::fromLatin1(kTitle), startDir) {
        setFileMode(QFileDialog::ExistingFile);
        setNameFilters({QStringLiteral("Disc images and DVD-Video files (*.iso *.ISO *.img *.IMG "
                                       "*.ifo *.IFO *.vob *.VOB *.bup *.BUP)"),
                        QStringLiteral("All files (*)")});
        // The platform's own dialog would give no say over folders.
        setOption(QFileDialog::DontUseNativeDialog);
    }

    QString m_folder;

    void accept() override {
        const QStringList files = selectedFiles();
        if (files.size() == 1 && QFileInfo(files.front()).isDir() &&
            ResolveDiscSource(FileLayer::System(), files.front().toStdString()).Usable()) {
            m_folder = files.front();
            // Not QFileDialog::accept(), which would step into the folder.
            done(QDialog::Accepted);
            return;
        }
        QFileDialog::accept();
    }
};

} // namespace

QString Choose(QWidget* parent, const QString& startDir) {
    if (Current())
        return Current()(parent, startDir);
    SourceFileDialog dialog(parent, startDir);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    if (!dialog.m_folder.isEmpty())
        return dialog.m_folder;
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.front();
}

void SetChooser(Chooser chooser) {
    Current() = std::move(chooser);
}

} // namespace source_chooser
