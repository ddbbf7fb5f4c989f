// help.htm against the program: every key combination the desktop program
// answers to is in the page, every one the page names is the program's
// (or the desktop's own), and the settings file it shows holds the entries
// the program reads.

#include "app/settings_file.h"
#include "rip/rip_job.h"
#include "support/mount_source.h"
#include "ui/open_dlg.h"
#include "ui/rip_dlg.h"
#include "ui/tarnel_dlg.h"

#include <QAbstractButton>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QShortcut>
#include <QtTest>

namespace {

// The page without velmora-rip's section, whose keys are a terminal's.
QString DesktopPart() {
    QFile file(QStringLiteral(VELMORA_HELP_PAGE));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString page = QString::fromUtf8(file.readAll());
    const qsizetype cli = page.indexOf(QStringLiteral("<h2 id=\"cli\">"));
    const qsizetype next = page.indexOf(QStringLiteral("<h2"), cli + 1);
    if (cli >= 0)
        page.remove(cli, (next < 0 ? page.size() : next) - cli);
    return page;
}

// "Ctrl+Shift+T" for each <kbd>Ctrl</kbd>+<kbd>Shift</kbd>+<kbd>T</kbd> with
// a modifier, a function key or the Menu key.
QSet<QString> NamedCombinations(const QString& html) {
    QSet<QString> named;
    static const QRegularExpression combo(
        QStringLiteral("<kbd>[^<]+</kbd>(?:\\+<kbd>[^<]+</kbd>)*"));
    for (const auto& match : combo.globalMatch(html)) {
        QString keys = match.captured();
        keys.remove(QStringLiteral("<kbd>")).remove(QStringLiteral("</kbd>"));
        if (keys.contains('+') ||
            QRegularExpression(QStringLiteral("^(F\\d+|Menu)$")).match(keys).hasMatch())
            named.insert(keys);
    }
    return named;
}

QSet<QString> Shortcuts(const QObject& window) {
    QSet<QString> keys;
    for (const QShortcut* s : window.findChildren<QShortcut*>())
        keys.insert(s->key().toString());
    return keys;
}

QSet<QString> Mnemonics(const QObject& dialog) {
    QSet<QString> keys;
    for (const QAbstractButton* b : dialog.findChildren<QAbstractButton*>()) {
        const qsizetype amp = b->text().indexOf('&');
        if (amp >= 0 && amp + 1 < b->text().size())
            keys.insert(QStringLiteral("Alt+") + b->text().at(amp + 1).toUpper());
    }
    return keys;
}

} // namespace

class HelpPageTest : public QObject {
    Q_OBJECT

private slots:
    void shortcutsAgree();
    void settingsAgree();
};

void HelpPageTest::shortcutsAgree() {
    const QString help = DesktopPart();
    QVERIFY(!help.isEmpty());
    const QSet<QString> named = NamedCombinations(help);

    CRipJob job;
    const ScopedMountSource mounts({});
    CTarnelDlg main(job);
    COpenDlg open(job);
    CRipDlg rip(job);
    const QSet<QString> shortcuts = Shortcuts(main) | Shortcuts(open);
    // Every shortcut the program has is in the page.
    for (const QString& keys : shortcuts)
        QVERIFY2(named.contains(keys), qPrintable(keys + " is not in help.htm"));
    // Every combination the page names is the program's, or the desktop's
    // (Ctrl+C stops velmora-rip in its terminal, told beside Stop).
    const QSet<QString> known = shortcuts | Mnemonics(open) | Mnemonics(rip) |
                                QSet<QString>{QStringLiteral("Alt+F4"), QStringLiteral("Ctrl+C")};
    for (const QString& keys : named)
        QVERIFY2(known.contains(keys), qPrintable(keys + " is named in help.htm only"));
}

void HelpPageTest::settingsAgree() {
    const QString help = DesktopPart();
    const qsizetype at = help.indexOf(QStringLiteral("<h2 id=\"settings\">"));
    QVERIFY(at >= 0);
    const QString section = help.mid(at);
    // The file's lines as the page shows them: a section and one entry.
    const qsizetype pre = section.indexOf(QStringLiteral("<pre>"));
    const qsizetype end = section.indexOf(QStringLiteral("</pre>"), pre);
    QVERIFY(pre >= 0 && end > pre);
    QStringList entries;
    for (const QString& line : section.mid(pre + 5, end - pre - 5).split('\n'))
        if (line.contains('='))
            entries << line.left(line.indexOf('=') + 1);
    const auto name = [](std::string_view entry) {
        return QString::fromLatin1(entry.data(), qsizetype(entry.size()));
    };
    QCOMPARE(entries,
             (QStringList{name(settings_file::kEntry), name(settings_file::kSingleSectorsEntry)}));
}

QTEST_MAIN(HelpPageTest)
#include "help_page_test.moc"
