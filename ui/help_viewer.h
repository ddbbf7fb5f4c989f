#pragma once
// The help page shown by the program itself, for a desktop where no browser
// takes it: the page with its links, a find line (Enter and F3 find the
// next place, Shift+F3 the one before) and Close. Links within the page and
// to other local pages open here; a web link cannot, so its address is
// shown to copy.

#include <QDialog>

class QLabel;
class QLineEdit;
class QTextBrowser;
class QUrl;

class HelpViewer : public QDialog {
    Q_OBJECT

public:
    // Shows page at section (an id of the page; empty: its top).
    HelpViewer(const QString& page, QWidget* parent = nullptr, const QString& section = {});

    // Finds text from the current place on; false when it is not there.
    bool Find(const QString& text, bool backwards = false);

private:
    void OnLink(const QUrl& url);

    QTextBrowser* m_browser = nullptr;
    QLineEdit* m_find = nullptr;
    QLabel* m_status = nullptr;
};
