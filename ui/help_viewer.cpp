/*
 * Shows a local help page in a dialog with a find line. The constructor loads the page, wires
 * Enter, find-next, find-previous and find-focus keys to Find, and routes clicked links to OnLink.
 * Find reports in a status label that OnLink also uses for web links.
 */
#include "ui/help_viewer.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

HelpViewer::HelpViewer(const QString& page, QWidget* parent, const QString& section)
    : QDialog(parent) {
    setObjectName(QStringLiteral("helpViewer"));
    setWindowTitle(QStringLiteral("Velmora Help"));
    resize(640, 560);

    m_browser = new QTextBrowser(this);
    m_browser->setObjectName(QStringLiteral("helpPage"));
    m_browser->setAccessibleName(QStringLiteral("Help page"));
    // The browser follows no link itself; OnLink decides, so a web link never replaces the page.
    m_browser->setOpenLinks(false);
    connect(m_browser, &QTextBrowser::anchorClicked, this, &HelpViewer::OnLink);
    QUrl url = QUrl::fromLocalFile(page);
    if (!section.isEmpty())
        url.setFragment(section);
    m_browser->setSource(url);

    auto* findLabel = new QLabel(QStringLiteral("&Find:"), this);
    m_find = new QLineEdit(this);
    m_find->setObjectName(QStringLiteral("helpFind"));
    m_find->setAccessibleName(QStringLiteral("Find in the help page"));
    findLabel->setBuddy(m_find);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("helpFindStatus"));
    connect(m_find, &QLineEdit::returnPressed, this, [this] { Find(m_find->text()); });
    // These shortcuts belong to the dialog, so they work whether the focus is in the page or in
    // the find line.
    auto* next = new QShortcut(QKeySequence(QKeySequence::FindNext), this);
    connect(next, &QShortcut::activated, this, [this] { Find(m_find->text()); });
    auto* previous = new QShortcut(QKeySequence(QKeySequence::FindPrevious), this);
    connect(previous, &QShortcut::activated, this, [this] { Find(m_find->text(), true); });
    auto* focusFind = new QShortcut(QKeySequence(QKeySequence::Find), this);
    connect(focusFind, &QShortcut::activated, m_find, [this] { m_find->setFocus(); });

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Enter in the find line finds; it must not close the page.
    buttons->button(QDialogButtonBox::Close)->setAutoDefault(false);

    auto* findRow = new QHBoxLayout;
    findRow->addWidget(findLabel);
    findRow->addWidget(m_find, 1);
    findRow->addWidget(m_status);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_browser, 1);
    layout->addLayout(findRow);
    layout->addWidget(buttons);
    // The focus starts on the page, so keys scroll it rather than typing into the find line.
    m_browser->setFocus();
}

bool HelpViewer::Find(const QString& text, bool backwards) {
    // An empty find line leaves both the cursor and the status label untouched.
    if (text.isEmpty())
        return false;
    const QTextDocument::FindFlags flags =
        backwards ? QTextDocument::FindBackward : QTextDocument::FindFlags();
    bool found = m_browser->find(text, flags);
    if (!found) {
        // From the other end once, as a browser's find wraps.
        QTextCursor cursor = m_browser->textCursor();
        // A forward search restarts from the start and a backward one from the end; a second miss
        // means the text is nowhere in the page.
        cursor.movePosition(backwards ? QTextCursor::End : QTextCursor::Start);
        m_browser->setTextCursor(cursor);
        found = m_browser->find(text, flags);
    }
    m_status->setText(found ? QString() : QStringLiteral("Not found"));
    return found;
}

void HelpViewer::OnLink(const QUrl& url) {
    // Relative and local links resolve against the page shown now, so a fragment alone jumps
    // within it.
    if (url.isLocalFile() || url.isRelative() || url.scheme().isEmpty()) {
        m_browser->setSource(m_browser->source().resolved(url));
        return;
    }
    // Selectable, so the address can be copied; the flags stay set for later statuses too.
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_status->setText(QStringLiteral("No browser to open %1").arg(url.toString()));
}
