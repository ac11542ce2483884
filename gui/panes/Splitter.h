#pragma once

#include <QSplitter>
#include <QString>
#include <list>
#include <mutex>

namespace Ombrix {

/// The splitter out of which the panes of a window are tiled. Its children, sizes and name may be read and changed
/// from any thread through the `_mt_safe` operations, each of which holds the splitter's lock for its one call only.
/// Everything else is the toolkit splitter's, on the main thread.
class Splitter : public QSplitter {
    Q_OBJECT

public:
    explicit Splitter(QWidget* parent = nullptr);
    Splitter(Qt::Orientation orientation, QWidget* parent = nullptr);
    ~Splitter() override;

    void addWidget_mt_safe(QWidget* widget);
    /// An index of -1 appends.
    void insertChild_mt_safe(int index, QWidget* widget);
    /// Takes the widget out by giving it no parent; it is not deleted.
    void removeChild_mt_safe(QWidget* widget);
    /// Appends every child, in order, to `children`, which is not cleared first.
    void getChildren_mt_safe(std::list<QWidget*>& children) const;
    void setSizes_mt_safe(const QList<int>& sizes);
    /// The toolkit's saved state of the splitter, as restoreState() takes it.
    QByteArray saveState_mt_safe() const;
    void setObjectName_mt_safe(const QString& name);
    QString objectName_mt_safe() const;

    /// The two sizes as "first second"; empty unless the splitter has exactly two children. While sizes are held,
    /// those held.
    QString serializeOmbrix() const;
    /// Keeps the current sizes as the ones to save, until releaseSizes(): a pane made to fill the window hides its
    /// neighbours, whose room the splitter gives back when they show again but reports as 0 meanwhile. Sizes already
    /// held stay.
    void holdSizes();
    void releaseSizes();
    /// Applies a text of serializeOmbrix(). A size that is 0 or not a number shares the total with the other; a text
    /// with fewer than two parts is ignored.
    void restoreOmbrix(const QString& text);

private:
    mutable std::mutex _lock;
    QList<int> _heldSizes;
};

/// The sizes text of two sizes.
QString formatSplitterSizes(const QList<int>& sizes);
/// The two sizes that a sizes text gives, or an empty list when it has fewer than two parts. A part that is no number
/// or below zero counts as 0, and a 0 shares the other size equally between both.
QList<int> parseSplitterSizes(const QString& text);

}  // namespace Ombrix
