#include "ui/open_dlg.h"

#include "catalogue/cell_table_reader.h"
#include "catalogue/desktop_memory.h"
#include "catalogue/disc_source.h"
#include "catalogue/ifo_file.h"
#include "catalogue/ifo_pair_error.h"
#include "catalogue/longest_title.h"
#include "catalogue/title_cells.h"
#include "catalogue/title_set_facts_reader.h"
#include "catalogue/title_set_finder.h"
#include "catalogue/vob_shortfall.h"
#include "platform/disc_tree.h"
#include "platform/drive_file.h"
#include "platform/drive_names.h"
#include "platform/file_error.h"
#include "platform/mount_table.h"
#include "platform/path_resolver.h"
#include "platform/title_set_key.h"
#include "rip/rip_job.h"
#include "ui/app_message.h"
#include "ui/cell_tooltips.h"
#include "ui/dialog_template.h"
#include "ui/elided_path.h"
#include "ui/help_opener.h"
#include "ui/list_focus.h"
#include "ui/mount_watcher.h"
#include "ui/report_view.h"
#include "ui/res/resource.h"
#include "ui/source_chooser.h"
#include "ui/source_drop.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTextDocument>
#include <QTreeWidget>
#include <algorithm>
#include <functional>
#include <iterator>

namespace {

using dialog_template::ControlKind;

constexpr Qt::Alignment kLeft = Qt::AlignLeft;
constexpr Qt::Alignment kRight = Qt::AlignRight;

// In tab order.
constexpr dialog_template::ControlTemplate kControls[] = {
    {ControlKind::DefPushButton, IDOK, "OK", 183, 199, 50, 14},
    {ControlKind::PushButton, IDCANCEL, "Cancel", 245, 199, 50, 14},
    {ControlKind::Text, 0, "Select:", 4, 7, 29, 8},
    {ControlKind::SunkenText, IDC_CELL_LABEL, "", 90, 4, 203, 13},
    {ControlKind::DropDownList, IDC_DRIVE_COMBO, "", 37, 4, 45, 61},
    {ControlKind::ListBox, IDC_TITLESET_LIST, "", 4, 24, 80, 170},
    {ControlKind::ReportView, IDC_CATALOGUE_LIST, "", 90, 24, 205, 75},
    {ControlKind::ReportView, IDC_QUEUE_LIST, "", 90, 119, 205, 75},
    {ControlKind::PushButton, IDC_ADD, "A&dd", 131, 102, 50, 14},
    {ControlKind::PushButton, IDC_DEL, "D&el", 190, 102, 50, 14},
    {ControlKind::PushButton, IDC_DEL_ALL, "Del &All", 244, 102, 50, 14},
    {ControlKind::PushButton, IDC_HIDDEN_L, "L", 69, 4, 13, 12},
};

constexpr dialog_template::DialogTemplate kLayout{IDD_OPEN_DIALOG, "Open Dialog", 300, 217,
                                                  kControls};

constexpr report_view::Heading kCatalogueHeadings[] = {
    {0, "Chapter"}, {1, "VOB"}, {2, "Cell"}, {3, "Program"}, {4, "Size"}, {5, "ID"},
};
constexpr report_view::Heading kQueueHeadings[] = {
    {10, "No"},
    {11, "Program"},
    {12, "Size"},
    {13, "Save as"},
};

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// Marks the drive list's chooser entry.
constexpr int kChooserRole = Qt::UserRole + 1;
// A source entry's root as the engine takes it; the text shows it as the
// system's users name it ("D: MY_FILM" on Windows).
constexpr int kRootRole = Qt::UserRole + 2;
// A title set's longest title ("Longest: title 1, 1:52:07.480"), or empty.
constexpr int kLongestRole = Qt::UserRole + 3;

// The box's tooltip and accessible description for its source: its path,
// and for a drive what it says of itself and its disc (the item text stays
// the source's name).
void TellSource(QComboBox* box, bool isSource) {
    if (!isSource) {
        box->setToolTip(QString());
        box->setAccessibleDescription(QString());
        return;
    }
    const std::string root = box->currentData(kRootRole).toString().toStdString();
    const std::optional<DriveFacts> facts = DescribeDrive(mount_table::DeviceOf(root));
    const QString words = facts ? Q(facts->Summary()) : QString();
    box->setToolTip(words.isEmpty() ? box->currentText()
                                    : box->currentText() + QLatin1Char('\n') + words);
    box->setAccessibleDescription(words);
}

} // namespace

COpenDlg::COpenDlg(CRipJob& job, QWidget* parent, DesktopMemory* memory)
    : QDialog(parent), m_job(job),
      m_ownMemory(memory ? nullptr : std::make_unique<DesktopMemory>(*job.m_files, std::string())),
      m_memory(memory ? memory : m_ownMemory.get()), m_nCatalogueWidth{55, 30, 36, 90, 40, 50},
      m_nQueueWidth{40, 90, 60, 60}, m_nCatalogueFormat{kLeft, kLeft, kLeft, kRight, kRight, kLeft},
      m_nQueueFormat{kLeft, kLeft, kLeft, kLeft} {
    CreateControls();
    OnInitDialog();
}

COpenDlg::~COpenDlg() = default;

// The catalogue entry shown in a row of the catalogue view, or null.
CellEntry* COpenDlg::CatalogueAt(int row) const {
    CellList& catalogue = m_job.m_catalogue;
    if (row < 0 || static_cast<std::size_t>(row) >= catalogue.size())
        return nullptr;
    return std::next(catalogue.begin(), row)->get();
}

void COpenDlg::CreateControls() {
    using dialog_template::Control;
    dialog_template::Build(this, kLayout);
    m_staticCell = Control<QLabel>(this, IDC_CELL_LABEL);
    m_comboDrive = Control<QComboBox>(this, IDC_DRIVE_COMBO);
    m_listTitleSet = Control<QListWidget>(this, IDC_TITLESET_LIST);
    m_listCatalogue = Control<QTreeWidget>(this, IDC_CATALOGUE_LIST);
    m_listQueue = Control<QTreeWidget>(this, IDC_QUEUE_LIST);
    auto* hidden = Control<QPushButton>(this, IDC_HIDDEN_L);
    hidden->hide();
    // Kept from the layout, never shown; a screen reader listing the
    // dialog's controls meets a name, not a bare "L".
    hidden->setAccessibleName(QStringLiteral("Unused hidden button"));
    SetCellLabel(QString());
    elided_path::Watch(m_comboDrive, QStringLiteral("Source"));
    // With no disc the chooser is the box's one entry: the closed box says so.
    m_comboDrive->setPlaceholderText(ChooserEntryText());
    help_opener::BindF1(this, QStringLiteral("open-dialog"));
    m_comboDrive->view()->setAccessibleName(QStringLiteral("Sources"));
    dialog_template::SetBuddy(this, "Select:", m_comboDrive);
    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(m_listTitleSet),
                                    static_cast<QAbstractItemView*>(m_listCatalogue),
                                    static_cast<QAbstractItemView*>(m_listQueue)})
        list_focus::Watch(view);
    m_listTitleSet->setAccessibleName(QStringLiteral("Title sets"));
    m_listCatalogue->setAccessibleName(QStringLiteral("Cells of the title set"));
    m_listQueue->setAccessibleName(QStringLiteral("Queue"));
    setAcceptDrops(true);

    // Over the empty catalogue view while there is nothing to read from.
    m_hint = new QLabel(NoSourceHint(), this);
    m_hint->setObjectName(QStringLiteral("noSourceHint"));
    m_hint->setWordWrap(true);
    m_hint->setAlignment(Qt::AlignCenter);
    m_hint->setMargin(8);
    m_hint->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_hint->setGeometry(m_listCatalogue->geometry().adjusted(2, 24, -2, -2));
    m_hint->hide();

    m_comboDrive->setMaxVisibleItems(6);
    // Mount points are longer than the drive letters this box was sized
    // for: the open list is as wide as its longest root, and the closed box
    // shows the root's end and tells the whole root on hover.
    connect(m_comboDrive, &QComboBox::activated, this, &COpenDlg::OnDriveActivated);
    connect(m_listTitleSet, &QListWidget::itemSelectionChanged, this,
            &COpenDlg::OnSelchangeTitleSet);
    connect(m_listCatalogue, &QTreeWidget::itemClicked, this, &COpenDlg::OnClickCatalogue);
    connect(m_listCatalogue, &QTreeWidget::itemDoubleClicked, this, &COpenDlg::OnDblclkCatalogue);
    connect(m_listQueue, &QTreeWidget::itemDoubleClicked, this, &COpenDlg::OnDblclkQueue);

    m_listCatalogue->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_listCatalogue, &QWidget::customContextMenuRequested, this,
            &COpenDlg::ShowCatalogueMenu);
    const struct {
        QKeySequence keys;
        std::function<void()> run;
    } keys[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_T), [this] { QueueTitleOfMarked(false); }},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T), [this] { QueueTitleOfMarked(true); }},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A),
         [this] { QueueMany(title_cells::All(m_job.m_catalogue)); }},
    };
    for (const auto& [sequence, run] : keys) {
        auto* shortcut = new QShortcut(sequence, m_listCatalogue, nullptr, nullptr,
                                       Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, run);
    }
    // Enter is the dialog's OK, not Add.
    m_listCatalogue->setAccessibleDescription(
        QStringLiteral("Double-click or Add (Alt+D) adds the marked cell; Ctrl+T adds its title, "
                       "Ctrl+Shift+T its chapter, Ctrl+Shift+A every cell; Ctrl+I tells the "
                       "cell's details; Shift+F10 opens the menu"));
    // The details a hover shows, for the keyboard: Ctrl+I on either view.
    for (QTreeWidget* view : {m_listCatalogue, m_listQueue}) {
        auto* details = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_I), view, nullptr, nullptr,
                                      Qt::WidgetShortcut);
        connect(details, &QShortcut::activated, this, [this, view] { ShowDetails(view); });
    }
    for (const QKeySequence& menuKeys :
         {QKeySequence(Qt::SHIFT | Qt::Key_F10), QKeySequence(Qt::Key_Menu)}) {
        auto* menuKey =
            new QShortcut(menuKeys, m_listCatalogue, nullptr, nullptr, Qt::WidgetShortcut);
        connect(menuKey, &QShortcut::activated, this, [this] {
            QPoint at(8, 8);
            if (QTreeWidgetItem* item = m_listCatalogue->currentItem())
                at = m_listCatalogue->visualItemRect(item).center();
            ShowCatalogueMenu(at);
        });
    }
    // The label beside "Select:" follows the marked row, by mouse or
    // keyboard; a view emptied (another drive chosen) leaves it as it was.
    connect(m_listCatalogue, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) {
                if (current)
                    OnClickCatalogue();
            });

    m_tooltips = new CellTooltips(m_job, this);
    m_tooltips->Watch(m_listCatalogue, [this](int row) { return CatalogueAt(row); });
    m_tooltips->Watch(m_listQueue, [this](int row) -> const CellEntry* {
        return row < 0 ? nullptr : m_job.QueueAt(static_cast<std::size_t>(row));
    });

    connect(Control<QPushButton>(this, IDOK), &QPushButton::clicked, this, &QDialog::accept);
    connect(Control<QPushButton>(this, IDCANCEL), &QPushButton::clicked, this, &QDialog::reject);
    connect(Control<QPushButton>(this, IDC_ADD), &QPushButton::clicked, this, &COpenDlg::OnAdd);
    connect(Control<QPushButton>(this, IDC_DEL), &QPushButton::clicked, this, &COpenDlg::OnDel);
    connect(Control<QPushButton>(this, IDC_DEL_ALL), &QPushButton::clicked, this,
            &COpenDlg::OnDelAll);
}

void COpenDlg::OnInitDialog() {
    FindCdDrives();
    ListTitleSets();
    // A disc mounted, inserted or ejected while the dialog is open shows at once.
    auto* watcher = new MountWatcher(this);
    connect(watcher, &MountWatcher::changed, this, &COpenDlg::OnMountTableChanged);

    report_view::SetUpColumns(m_listCatalogue, kCatalogueHeadings, m_nCatalogueWidth,
                              m_nCatalogueFormat);
    report_view::SetUpColumns(m_listQueue, kQueueHeadings, m_nQueueWidth, m_nQueueFormat);

    m_job.ClearList(m_job.m_catalogue);
    SetCellLabel(QString());
    FillCatalogueView();
    FillQueueView();
    PickNamedTitleSet();
}

QString COpenDlg::ChooserEntryText() {
    return QStringLiteral("Choose an image or folder...");
}

QString COpenDlg::NoSourceHint() {
    return QStringLiteral("No disc found. Insert a DVD-Video disc, drop a disc image or a "
                          "VIDEO_TS folder on this window, or pick \"%1\" in the list at the top.")
        .arg(ChooserEntryText());
}

// A user who came with a file of a title set (VIDEO_TS/VTS_02_1.VOB) finds
// that title set picked; otherwise none is, and the one he read last on this
// source is underlined and named so (tooltip, screen readers), still
// unpicked, as the dialog opens with none picked.
void COpenDlg::PickNamedTitleSet() {
    if (m_strDriveRoot.empty())
        return;
    SourceChoices& sources = m_memory->Sources();
    std::string titleSet = sources.TakeTitleSet(m_strDriveRoot);
    const bool named = !titleSet.empty();
    if (!named)
        titleSet = sources.RememberedTitleSet(m_strDriveRoot);
    if (titleSet.empty())
        return;
    for (int row = 0; row < m_listTitleSet->count(); ++row) {
        QListWidgetItem* item = m_listTitleSet->item(row);
        if (!path_resolver::EqualsNoCase(item->text().left(8).toStdString(), titleSet))
            continue;
        if (named) {
            m_listTitleSet->setCurrentRow(row);
            return;
        }
        QFont font = item->font();
        font.setUnderline(true); // bold would widen the row past the list
        item->setFont(font);
        const QString longest = item->data(kLongestRole).toString();
        const QString last = QStringLiteral("Read last time");
        item->setData(kLongestRole,
                      longest.isEmpty() ? last : last + QStringLiteral("; ") + longest);
        item->setToolTip(item->data(kLongestRole).toString());
        item->setData(Qt::AccessibleDescriptionRole, item->data(kLongestRole));
        m_listTitleSet->scrollToItem(item);
        return;
    }
}

QString COpenDlg::GetColumnName(int column) {
    const QString heading = report_view::HeadingOf(kCatalogueHeadings, column);
    return heading.isEmpty() ? report_view::HeadingOf(kQueueHeadings, column) : heading;
}

void COpenDlg::FindCdDrives() {
    const std::vector<std::string> entries = m_memory->Sources().Entries(mount_table::DriveRoots());
    SetDriveEntries(entries, m_memory->Sources().Preferred(entries));
}

void COpenDlg::SetDriveEntries(const std::vector<std::string>& entries, int select) {
    const QSignalBlocker block(m_comboDrive);
    m_comboDrive->clear();
    for (const std::string& root : entries) {
        m_comboDrive->addItem(Q(drive_names::Shown(root)));
        m_comboDrive->setItemData(m_comboDrive->count() - 1, Q(root), kRootRole);
    }
    m_comboDrive->addItem(ChooserEntryText());
    m_comboDrive->setItemData(m_comboDrive->count() - 1, true, kChooserRole);
    // With no source the box shows nothing chosen, not the chooser entry.
    m_comboDrive->setCurrentIndex(select);
    m_chosenDrive = select;
    TellSource(m_comboDrive, IsSourceEntry(select));
    // The open list is as wide as its longest entry; the closed box keeps
    // its size and tells its whole entry on hover.
    const int widest =
        m_comboDrive->view()->sizeHintForColumn(0) + 2 * m_comboDrive->view()->frameWidth();
    m_comboDrive->view()->setMinimumWidth(std::max(widest, m_comboDrive->width()));
    m_hint->setVisible(entries.empty());
    if (entries.empty())
        m_hint->raise();
}

std::vector<std::string> COpenDlg::DriveEntries() const {
    std::vector<std::string> entries;
    for (int i = 0; i < m_comboDrive->count(); ++i)
        if (IsSourceEntry(i))
            entries.push_back(m_comboDrive->itemData(i, kRootRole).toString().toStdString());
    return entries;
}

bool COpenDlg::IsSourceEntry(int index) const {
    return index >= 0 && index < m_comboDrive->count() &&
           !m_comboDrive->itemData(index, kChooserRole).toBool();
}

void COpenDlg::OnMountTableChanged() {
    const std::vector<std::string> before = DriveEntries();
    const int current = m_comboDrive->currentIndex();
    const std::string selected =
        IsSourceEntry(current) ? m_comboDrive->itemData(current, kRootRole).toString().toStdString()
                               : std::string();
    const std::vector<std::string> now = m_memory->Sources().Entries(mount_table::DriveRoots());
    if (now == before)
        return;
    const auto kept = std::find(now.begin(), now.end(), selected);
    const bool stays = !selected.empty() && kept != now.end();
    SetDriveEntries(now, stays ? static_cast<int>(kept - now.begin()) : (now.empty() ? -1 : 0));
    // The user's drive is still there: his title set and cells stay as they are.
    if (stays)
        return;
    OnSelchangeDrive();
}

void COpenDlg::OnDriveActivated(int index) {
    if (!IsSourceEntry(index)) {
        // Chosen with the mouse or the keyboard alike.
        ChooseSource();
        return;
    }
    m_chosenDrive = index;
    TellSource(m_comboDrive, true);
    OnSelchangeDrive();
    m_memory->Sources().Chose(m_strDriveRoot, std::string());
    m_memory->Save();
}

void COpenDlg::ChooseSource() {
    QString start = QDir::homePath();
    const UserState& state = m_memory->State();
    if (!state.recent.empty()) {
        const QFileInfo last(Q(state.recent.front()));
        if (last.dir().exists())
            start = last.dir().absolutePath();
    }
    const QString path = source_chooser::Choose(this, start);
    if (!path.isEmpty() && AddSource(path))
        return;
    // Cancelled or refused: the entry chosen before stays chosen.
    const QSignalBlocker block(m_comboDrive);
    m_comboDrive->setCurrentIndex(m_chosenDrive);
}

bool COpenDlg::AddSource(const QString& path) {
    const DiscSource source = ResolveDiscSource(*m_job.m_files, path.toStdString());
    if (!source.Usable()) {
        app_message::Show(this, Q(RefusalText(path.toStdString(), source)));
        return false;
    }
    m_memory->Sources().Name(source.root, source.titleSet);
    m_memory->Save();
    const std::vector<std::string> entries = m_memory->Sources().Entries(mount_table::DriveRoots());
    SetDriveEntries(entries, m_memory->Sources().Preferred(entries));
    OnSelchangeDrive();
    PickNamedTitleSet();
    return true;
}

void COpenDlg::dragEnterEvent(QDragEnterEvent* event) {
    source_drop::Enter(event);
}

void COpenDlg::dropEvent(QDropEvent* event) {
    source_drop::Drop(event, this, [this](const QString& path) { AddSource(path); });
}

void COpenDlg::ListTitleSets() {
    // Filling the list is no user selection: it must not read a title set.
    const QSignalBlocker block(m_listTitleSet);
    m_listTitleSet->clear();
    m_strDriveRoot = IsSourceEntry(m_comboDrive->currentIndex())
                         ? m_comboDrive->currentData(kRootRole).toString().toStdString()
                         : std::string();
    // Without a disc there is no root, and nothing is searched at all (an
    // empty root would mean the current folder).
    if (m_strDriveRoot.empty())
        return;
    // A drive whose volume will not read is read through its file system;
    // the box says what failed, as velmora-rip does.
    const VolumeFallback fallback = FallBackFromVolume(*m_job.m_files, m_strDriveRoot);
    if (!fallback.note.empty() && !m_comboDrive->toolTip().contains(Q(fallback.note))) {
        // After what the drive says of itself, when it says anything.
        m_comboDrive->setToolTip(m_comboDrive->toolTip() + QLatin1Char('\n') + Q(fallback.note));
        const QString said = m_comboDrive->accessibleDescription();
        m_comboDrive->setAccessibleDescription(
            said.isEmpty() ? Q(fallback.note) : said + QLatin1Char('\n') + Q(fallback.note));
    }
    for (const TitleSetFile& set : title_set_finder::ListTitleSets(m_strDriveRoot)) {
        const std::string row = set.Row();
        // A sorted list: each row goes to its place, ignoring case.
        int pos = m_listTitleSet->count();
        while (pos > 0 &&
               path_resolver::LessNoCase(row, m_listTitleSet->item(pos - 1)->text().toStdString()))
            --pos;
        m_listTitleSet->insertItem(pos, Q(row));
        // The row stays the listing's own; what finds the main feature, its
        // longest title, rides on the tooltip and on what screen readers say.
        QString longest;
        try {
            if (const auto title = FindLongestTitle(
                    ReadTitleSetFacts(VideoTsOpener(*m_job.m_files, m_strDriveRoot), set.Name())))
                longest = QStringLiteral("Longest: ") + Q(title->Text());
        } catch (const FileError&) {
            // Said when the title set is read; listed all the same.
        }
        QListWidgetItem* item = m_listTitleSet->item(pos);
        item->setData(kLongestRole, longest);
        item->setToolTip(longest);
        item->setData(Qt::AccessibleDescriptionRole, longest);
    }
}

void COpenDlg::FillCatalogueView() {
    const CRipJob& job = m_job;
    const QString chapter = Q(TitleSetKey(job.m_strTitleSet));
    m_listCatalogue->setUpdatesEnabled(false);
    m_listCatalogue->clear();
    int id = 0;
    for (const auto& entry : job.m_catalogue) {
        report_view::AddRow(m_listCatalogue,
                            {chapter, QString::asprintf("%2d", entry->m_nVobId),
                             QString::asprintf("%2d", entry->m_nCellId),
                             Q(EntryName(job.m_strTitleSet, entry->m_nVobId, entry->m_nCellId)),
                             Q(entry->SizeText()), QString::number(++id)});
    }
    DescribeRows(m_listCatalogue, [this](int row) { return CatalogueAt(row); });
    m_listCatalogue->setUpdatesEnabled(true);
}

void COpenDlg::FillQueueView() {
    report_view::FillQueueRows(m_listQueue, "%3d", m_job.m_queue);
    DescribeRows(m_listQueue, [this](int row) -> const CellEntry* {
        return m_job.QueueAt(static_cast<std::size_t>(row));
    });
}

// Each row tells screen readers what its tooltip shows: time, chapters,
// angle, size.
void COpenDlg::DescribeRows(QTreeWidget* view, const std::function<const CellEntry*(int)>& at) {
    for (int row = 0; row < view->topLevelItemCount(); ++row) {
        const CellEntry* entry = at(row);
        if (!entry)
            continue;
        const QString text = m_tooltips->PlainText(*entry);
        QTreeWidgetItem* item = view->topLevelItem(row);
        for (int column = 0; column < view->columnCount(); ++column)
            item->setData(column, Qt::AccessibleDescriptionRole, text);
    }
}

void COpenDlg::OnSelchangeTitleSet() {
    const QList<QListWidgetItem*> selected = m_listTitleSet->selectedItems();
    if (selected.isEmpty())
        return;
    const std::string row = selected.front()->text().toStdString();
    // The pair's names as a disc writes them: VTS_01_0.IFO and VTS_01_0.BUP.
    const QString base = Q(row.substr(0, 8)).toUpper();
    try {
        // What the reader had to say (a damaged table read from the backup,
        // rows reaching past the title VOBs, an image cut short) rides on
        // the row; the row's text is the listing's own.
        m_facts.reset();
        std::string note = ReadCellTable(m_job, m_strDriveRoot, row);
        if (const std::string cut =
                vob_shortfall::Note(*m_job.m_files, m_job.m_strSourceRoot, m_job.m_catalogue);
            !cut.empty())
            note += (note.empty() ? "" : "\n") + cut;
        const QString longest = selected.front()->data(kLongestRole).toString();
        QString tip = longest;
        if (!note.empty())
            tip += (tip.isEmpty() ? QString() : QStringLiteral("\n")) + Q(note);
        selected.front()->setToolTip(
            note.empty() ? tip : Qt::convertFromPlainText(tip, Qt::WhiteSpaceNormal));
        m_memory->Sources().Chose(m_strDriveRoot, row.substr(0, 8));
        m_memory->Save();
        // A damaged information file read from its backup is said at once,
        // as velmora-rip warns of it; the cells serve as usual.
        if (note.find(IfoFile::kUsingBackup) != std::string::npos)
            app_message::Show(
                this,
                QStringLiteral("The title set's information file %1 is damaged. "
                               "Velmora listed its cells from the backup copy "
                               "%2 instead; they can be queued and copied as "
                               "usual.\n\nWhat is wrong:\n%3")
                    .arg(base + QStringLiteral(".IFO"), base + QStringLiteral(".BUP"), Q(note)),
                QMessageBox::Ok, QMessageBox::Warning);
    } catch (const IfoPairError& error) {
        app_message::Show(
            this,
            QStringLiteral("The title set's information file %1 and its backup copy %2 are "
                           "both damaged or unreadable: Velmora cannot list the cells of this "
                           "title set.\n\nWhat is wrong:\n%3")
                .arg(base + QStringLiteral(".IFO"), base + QStringLiteral(".BUP"), Q(error.what())),
            QMessageBox::Ok, QMessageBox::Critical);
    } catch (const FileError& error) {
        app_message::ShowFileError(this, error);
    }
    // Also after a failure: the catalogue is empty or half rebuilt by then,
    // and no row may point at an entry that is gone.
    FillCatalogueView();
    SetCellLabel(QString());
}

const TitleSetFacts& COpenDlg::Facts() {
    if (!m_facts)
        m_facts = std::make_unique<TitleSetFacts>(ReadTitleSetFacts(
            VideoTsOpener(*m_job.m_files, m_job.m_strSourceRoot), m_job.m_strTitleSet));
    return *m_facts;
}

void COpenDlg::QueueMany(const std::vector<CellKey>& cells) {
    if (title_cells::Queue(m_job.m_catalogue, m_job.m_strTitleSet, m_job.m_queue, cells) > 0)
        FillQueueView();
}

// Ctrl+T and Ctrl+Shift+T: the first title (or chapter) that plays the marked cell.
void COpenDlg::QueueTitleOfMarked(bool chapterOnly) {
    const CellEntry* entry = CatalogueAt(report_view::MarkedRow(m_listCatalogue));
    if (!entry)
        return;
    const TitleSetFacts& facts = Facts();
    const CellFacts* cell = facts.Find(entry->m_nVobId, entry->m_nCellId);
    if (!cell || cell->chapters.empty())
        return;
    const ChapterRef& place = cell->chapters.front();
    if (const TitlePlay* title = facts.FindTitle(place.title))
        QueueMany(chapterOnly ? title_cells::OfTitle(*title, place.chapter, place.chapter)
                              : title_cells::OfTitle(*title));
}

void COpenDlg::ShowCatalogueMenu(const QPoint& pos) {
    if (QTreeWidgetItem* item = m_listCatalogue->itemAt(pos))
        m_listCatalogue->setCurrentItem(item);
    const CellEntry* entry = CatalogueAt(report_view::MarkedRow(m_listCatalogue));
    if (m_job.m_catalogue.empty())
        return;
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("catalogueMenu"));
    const auto add = [&menu](const QString& text, const QKeySequence& keys,
                             std::vector<CellKey> cells,
                             const std::function<void(const std::vector<CellKey>&)>& run) {
        QAction* action = menu.addAction(
            QStringLiteral("%1 (%2 %3)")
                .arg(text)
                .arg(cells.size())
                .arg(cells.size() == 1 ? QStringLiteral("cell") : QStringLiteral("cells")));
        if (!keys.isEmpty()) {
            action->setShortcut(keys);
            action->setShortcutVisibleInContextMenu(true);
        }
        QObject::connect(action, &QAction::triggered, &menu,
                         [run, cells = std::move(cells)] { run(cells); });
    };
    const auto queue = [this](const std::vector<CellKey>& cells) { QueueMany(cells); };
    if (entry) {
        const TitleSetFacts& facts = Facts();
        const CellFacts* cell = facts.Find(entry->m_nVobId, entry->m_nCellId);
        if (!facts.chaptersKnown) {
            menu.addAction(QStringLiteral("Titles and chapters not known"))->setEnabled(false);
        } else if (!cell || cell->chapters.empty()) {
            menu.addAction(QStringLiteral("In no title"))->setEnabled(false);
        } else {
            unsigned lastTitle = 0;
            bool first = true;
            for (const ChapterRef& place : cell->chapters) {
                const TitlePlay* title = facts.FindTitle(place.title);
                if (!title || place.title == lastTitle)
                    continue;
                lastTitle = place.title;
                add(QStringLiteral("Add Title %1").arg(place.title),
                    first ? QKeySequence(Qt::CTRL | Qt::Key_T) : QKeySequence(),
                    title_cells::OfTitle(*title), queue);
                first = false;
            }
            first = true;
            for (const ChapterRef& place : cell->chapters) {
                if (const TitlePlay* title = facts.FindTitle(place.title)) {
                    add(QStringLiteral("Add Chapter %1 of Title %2")
                            .arg(place.chapter)
                            .arg(place.title),
                        first ? QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T) : QKeySequence(),
                        title_cells::OfTitle(*title, place.chapter, place.chapter), queue);
                    first = false;
                }
            }
        }
        menu.addSeparator();
    }
    add(QStringLiteral("Add Every Cell of %1").arg(Q(TitleSetKey(m_job.m_strTitleSet))),
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A), title_cells::All(m_job.m_catalogue), queue);
    if (entry) {
        menu.addSeparator();
        QAction* details = menu.addAction(QStringLiteral("&Details"));
        details->setObjectName(QStringLiteral("details"));
        details->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
        details->setShortcutVisibleInContextMenu(true);
        connect(
            details, &QAction::triggered, this, [this] { ShowDetails(m_listCatalogue); },
            Qt::QueuedConnection);
    }
    menu.exec(m_listCatalogue->viewport()->mapToGlobal(pos));
}

// The label tells screen readers its path, or that no cell is marked; the
// whole path, which a long root cuts off, is its tooltip.
void COpenDlg::SetCellLabel(const QString& text) {
    m_staticCell->setText(text);
    m_staticCell->setToolTip(text);
    m_staticCell->setAccessibleName(text.isEmpty() ? QStringLiteral("No cell marked") : text);
}

const CellEntry* COpenDlg::MarkedEntry(QTreeWidget* view) const {
    const int row = report_view::MarkedRow(view);
    if (view == m_listCatalogue)
        return CatalogueAt(row);
    return row < 0 ? nullptr : m_job.QueueAt(static_cast<std::size_t>(row));
}

void COpenDlg::ShowDetails(QTreeWidget* view) {
    const CellEntry* entry = MarkedEntry(view);
    QTreeWidgetItem* item = view->currentItem();
    if (!entry || !item)
        return;
    view->scrollToItem(item);
    const QRect row = view->visualItemRect(item);
    m_tooltips->ShowDetails(
        *entry, view->viewport(),
        view->viewport()->mapToGlobal(QPoint(row.left() + 16, row.center().y())));
}

void COpenDlg::OnSelchangeDrive() {
    ListTitleSets();
    // The catalogue itself stays as it is until the next title set is read.
    m_listCatalogue->clear();
    // The label named a cell of the source left behind: a path on another
    // disc is no label for this one.
    SetCellLabel(QString());
}

void COpenDlg::OnAdd() {
    const CellEntry* entry = CatalogueAt(report_view::MarkedRow(m_listCatalogue));
    if (!entry)
        return;
    m_job.m_queue.push_back(entry->CopyForQueue());
    FillQueueView();
}

void COpenDlg::OnDel() {
    const int row = report_view::MarkedRow(m_listQueue);
    if (row < 0 || !m_job.RemoveQueueAt(static_cast<std::size_t>(row)))
        return;
    FillQueueView();
}

void COpenDlg::OnDelAll() {
    if (m_listQueue->topLevelItemCount() == 0)
        return;
    if (app_message::Show(this, QStringLiteral("Are you sure?"),
                          QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    m_listQueue->setUpdatesEnabled(false);
    m_listQueue->clear();
    m_job.ClearList(m_job.m_queue);
    m_listQueue->setUpdatesEnabled(true);
}

void COpenDlg::OnDblclkCatalogue() {
    OnAdd();
}

void COpenDlg::OnDblclkQueue() {
    OnDel();
}

void COpenDlg::OnClickCatalogue() {
    const CellEntry* entry = CatalogueAt(report_view::MarkedRow(m_listCatalogue));
    const QList<QListWidgetItem*> titleSet = m_listTitleSet->selectedItems();
    if (!entry || titleSet.isEmpty())
        return;
    SetCellLabel(
        QDir::toNativeSeparators(QStringLiteral("%1video_ts/%2_%3_%4.vob")
                                     .arg(Q(path_resolver::WithTrailingSlash(m_strDriveRoot)),
                                          titleSet.front()->text().left(6))
                                     .arg(unsigned{entry->m_nVobId})
                                     .arg(unsigned{entry->m_nCellId})));
}
