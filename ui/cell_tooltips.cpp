#include "ui/cell_tooltips.h"

#include "catalogue/cell_entry.h"
#include "catalogue/cell_facts_text.h"
#include "catalogue/title_set_facts_reader.h"
#include "rip/rip_job.h"
#include "thumb/cell_thumbnail.h"

#include <QApplication>
#include <QBuffer>
#include <QEvent>
#include <QHelpEvent>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QToolTip>
#include <QTreeWidget>

namespace {

std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

QString Html(const std::string& text) {
    return QString::fromStdString(text).toHtmlEscaped();
}

// Runs on a pool thread: everything it touches is its own.
QString DecodePicture(FileLayer* files, const std::string& root, const CellEntry& entry) {
    const std::optional<Thumbnail> t = ThumbnailOfCell(*files, root, entry);
    if (!t)
        return {};
    const QImage image(t->rgb.data(), t->width, t->height, qsizetype{t->width} * 3,
                       QImage::Format_RGB888);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(png.toBase64());
}

} // namespace

CellTooltips::CellTooltips(const CRipJob& job, QObject* parent) : QObject(parent), m_job(job) {
    // One decode at a time: hovering down a list must not start a decode per
    // row on a disc that reads slowly.
    m_pool.setMaxThreadCount(1);
    // FFmpeg's libraries take a while to load; not on the GUI thread, and
    // not at program start, but while the user looks for a row to hover.
    m_pool.start([] { PreloadThumbnailModule(); });
}

CellTooltips::~CellTooltips() {
    // No decode may post to this object after it is gone.
    m_pool.clear();
    m_pool.waitForDone();
}

void CellTooltips::Watch(QTreeWidget* view, EntryAt entryAt) {
    view->viewport()->installEventFilter(this);
    m_views[view->viewport()] = {view, std::move(entryAt)};
}

const TitleSetFacts* CellTooltips::FactsFor(const std::string& titleSet) {
    const CRipJob& job = m_job;
    const auto key = std::pair{job.m_strSourceRoot, Upper(titleSet.substr(0, 8))};
    auto it = m_facts.find(key);
    if (it == m_facts.end())
        it = m_facts
                 .emplace(key, ReadTitleSetFacts(VideoTsOpener(*job.m_files, job.m_strSourceRoot),
                                                 titleSet))
                 .first;
    return &it->second;
}

CellTooltips::PictureKey CellTooltips::KeyOf(const CellEntry& entry) const {
    return {m_job.m_strSourceRoot, Upper(entry.m_strTitleSet.substr(0, 8)), entry.m_nVobId,
            entry.m_nCellId};
}

QString CellTooltips::TooltipText(const CellEntry& entry) {
    QString html;
    for (const std::string& line : CellSummaryLines(entry, FactsFor(entry.m_strTitleSet))) {
        html += html.isEmpty() ? QStringLiteral("<b>%1</b>").arg(Html(line))
                               : QStringLiteral("<br>%1").arg(Html(line));
    }
    const auto picture = m_pictures.find(KeyOf(entry));
    if (picture != m_pictures.end() && !picture->second.isEmpty())
        html += QStringLiteral("<br><img src=\"data:image/png;base64,%1\">").arg(picture->second);
    return QStringLiteral("<p style=\"white-space:pre\">%1</p>").arg(html);
}

QString CellTooltips::PlainText(const CellEntry& entry) {
    QStringList lines;
    for (const std::string& line : CellSummaryLines(entry, FactsFor(entry.m_strTitleSet)))
        lines << QString::fromStdString(line);
    return lines.join(QStringLiteral("; "));
}

void CellTooltips::ShowAt(const CellEntry& entry, QWidget* viewport, const QPoint& globalPos) {
    const PictureKey key = KeyOf(entry);
    if (m_shownKey != key) {
        m_hoverClock.start();
        m_hoverToPicture = -1;
    }
    m_shownKey = key;
    m_shownOn = viewport;
    m_shownAt = globalPos;
    QToolTip::showText(globalPos, TooltipText(entry), viewport);
    RequestPicture(entry);
}

void CellTooltips::ShowDetails(const CellEntry& entry, QWidget* viewport, const QPoint& globalPos) {
    if (!m_details) {
        m_details = new QLabel(viewport->window(), Qt::ToolTip | Qt::BypassGraphicsProxyWidget);
        m_details->setObjectName(QStringLiteral("cellDetails"));
        m_details->setAccessibleName(QStringLiteral("Cell details"));
        m_details->setTextFormat(Qt::RichText);
        m_details->setPalette(QToolTip::palette());
        m_details->setFont(QToolTip::font());
        m_details->setMargin(4);
        m_details->setFrameStyle(QFrame::Box | QFrame::Plain);
    }
    m_detailsEntry = entry.CopyForQueue();
    m_details->setText(TooltipText(entry));
    m_details->setAccessibleDescription(PlainText(entry));
    m_details->adjustSize();
    m_details->move(globalPos);
    m_details->show();
    qApp->installEventFilter(this);
    RequestPicture(entry);
}

QLabel* CellTooltips::Details() const {
    return m_details && m_details->isVisible() ? m_details.data() : nullptr;
}

void CellTooltips::RequestPicture(const CellEntry& entry) {
    const PictureKey key = KeyOf(entry);
    if (m_pictures.count(key) || !m_pending.insert(key).second)
        return;
    FileLayer* files = m_job.m_files;
    const std::string root = m_job.m_strSourceRoot;
    auto copy = std::shared_ptr<CellEntry>(entry.CopyForQueue());
    m_pool.start([this, files, root, copy, key] {
        const QString png = DecodePicture(files, root, *copy);
        QMetaObject::invokeMethod(
            this, [this, key, png] { OnPicture(key, png); }, Qt::QueuedConnection);
    });
}

void CellTooltips::OnPicture(const PictureKey& key, const QString& pngBase64) {
    m_pending.erase(key);
    m_pictures[key] = pngBase64;
    if (m_shownKey == key && m_hoverClock.isValid())
        m_hoverToPicture = m_hoverClock.elapsed();
    emit PictureReady();
    if (m_detailsEntry && Details() && KeyOf(*m_detailsEntry) == key) {
        m_details->setText(TooltipText(*m_detailsEntry));
        m_details->adjustSize();
    }
    if (m_shownKey != key || !m_shownOn || !QToolTip::isVisible())
        return;
    // Still hovering the same cell: show it again, now with its picture.
    const auto view = m_views.find(m_shownOn.data());
    if (view == m_views.end())
        return;
    const QPoint local = m_shownOn->mapFromGlobal(m_shownAt);
    QTreeWidgetItem* item = view->second.first->itemAt(local);
    const CellEntry* entry =
        item ? view->second.second(view->second.first->indexOfTopLevelItem(item)) : nullptr;
    if (entry && KeyOf(*entry) == key)
        QToolTip::showText(m_shownAt, TooltipText(*entry), m_shownOn);
}

bool CellTooltips::eventFilter(QObject* watched, QEvent* event) {
    if (Details()) {
        bool close = false;
        switch (event->type()) {
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent*>(event)->key();
            close = key < Qt::Key_Shift || key > Qt::Key_ScrollLock; // not a modifier alone
            break;
        }
        case QEvent::MouseButtonPress:
        case QEvent::WindowDeactivate:
        case QEvent::Wheel:
            close = watched != m_details;
            break;
        default:
            break;
        }
        if (close) {
            m_details->hide();
            qApp->removeEventFilter(this);
            // Escape closes the details, not the dialog under them.
            if (event->type() == QEvent::KeyPress &&
                static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
                return true;
        }
    }
    if (event->type() != QEvent::ToolTip)
        return QObject::eventFilter(watched, event);
    const auto view = m_views.find(watched);
    if (view == m_views.end())
        return QObject::eventFilter(watched, event);
    auto* help = static_cast<QHelpEvent*>(event);
    QTreeWidget* tree = view->second.first;
    QTreeWidgetItem* item = tree->itemAt(help->pos());
    const CellEntry* entry = item ? view->second.second(tree->indexOfTopLevelItem(item)) : nullptr;
    if (!entry) {
        m_shownKey.reset();
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    ShowAt(*entry, tree->viewport(), help->globalPos());
    return true;
}
