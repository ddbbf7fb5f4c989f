#pragma once
// Tooltips on the Open dialog's catalogue and queue rows: the cell's name,
// playing time, angle, chapters, size and sectors at once, and a picture of
// its first frame filled in when the background decode has it. The title
// set's facts are read on the first hover, pictures are decoded one at a
// time off the GUI thread and cached per cell for the dialog's life.

#include "catalogue/title_set_facts.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QThreadPool>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>

class CRipJob;
struct CellEntry;
class QLabel;
class QTreeWidget;

class CellTooltips : public QObject {
    Q_OBJECT

public:
    // entryAt gives the entry a view's row shows, or null.
    using EntryAt = std::function<const CellEntry*(int row)>;

    // The job names the open title set and the files to read it from.
    explicit CellTooltips(const CRipJob& job, QObject* parent = nullptr);
    ~CellTooltips() override;

    void Watch(QTreeWidget* view, EntryAt entryAt);

    // The tooltip's rich text for an entry as it stands now.
    QString TooltipText(const CellEntry& entry);
    // The same facts as one line of plain text, for screen readers.
    QString PlainText(const CellEntry& entry);
    // Shows entry's tooltip at globalPos over view's viewport, as a hover
    // would, its picture following when decoded.
    void ShowAt(const CellEntry& entry, QWidget* viewport, const QPoint& globalPos);
    // The same facts for the keyboard, in a popup of their own: a tooltip
    // closes on the release of the key that opened it. This one stays
    // until the next key press, click or change of window.
    void ShowDetails(const CellEntry& entry, QWidget* viewport, const QPoint& globalPos);
    // The popup, while it is shown; null otherwise.
    QLabel* Details() const;

    // Milliseconds from the last hover to its picture, or -1 while none came.
    qint64 LastHoverToPicture() const { return m_hoverToPicture; }

signals:
    // A picture was decoded (or found not decodable) and cached.
    void PictureReady();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Root, title-set name in upper case, VOB id, cell id.
    using PictureKey = std::tuple<std::string, std::string, unsigned, unsigned>;

    const TitleSetFacts* FactsFor(const std::string& titleSet);
    PictureKey KeyOf(const CellEntry& entry) const;
    void RequestPicture(const CellEntry& entry);
    void OnPicture(const PictureKey& key, const QString& pngBase64);

    const CRipJob& m_job;
    std::map<QObject*, std::pair<QTreeWidget*, EntryAt>> m_views; // by viewport
    std::map<std::pair<std::string, std::string>, TitleSetFacts> m_facts;
    std::map<PictureKey, QString> m_pictures; // PNG as base64; empty: no picture
    std::set<PictureKey> m_pending;
    QThreadPool m_pool;

    // What the visible tooltip shows, to refill it when its picture comes.
    std::optional<PictureKey> m_shownKey;
    QPointer<QWidget> m_shownOn;
    QPoint m_shownAt;
    QPointer<QLabel> m_details;
    std::unique_ptr<CellEntry> m_detailsEntry;
    QElapsedTimer m_hoverClock;
    qint64 m_hoverToPicture = -1;
};
