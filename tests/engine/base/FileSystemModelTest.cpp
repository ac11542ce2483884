#include "engine/base/browser/FileSystemModel.h"

#include <QMimeData>
#include <QUrl>

#include "tests/engine/base/EventLoopTest.h"
#include "tests/support/TempDir.h"

namespace Ombrix {
namespace {

using testing::ElementsAre;

class FileBrowser : public Test::EventLoopTest, private SortableViewI {
protected:
    FileBrowser() {
        for (const char* name : {"shot.0001.exr", "shot.0002.exr", "clip1.mov", "clip2.mov", "Notes.txt", "z/inner"}) {
            _folder.write(name, "12345");
        }
        _model.initialize(this);
        QObject::connect(&_model, &FileSystemModel::directoryLoaded, [this](const QString& path) { _loaded << path; });
    }

    std::vector<std::string> rowsOnceLoaded() {
        _loaded.clear();
        EXPECT_TRUE(processEventsUntil([this] { return !_loaded.isEmpty(); }));
        std::vector<std::string> names;
        const QModelIndex directory = _model.index(_model.rootPath());
        for (int row = 0; row < _model.rowCount(directory); ++row) {
            names.push_back(_model.getItem(_model.index(row, 0, directory))->getUserFriendlyFilename().toStdString());
        }
        return names;
    }

    const Ombrix::Test::TempDir _folder;
    const QString _path = QString::fromStdString(_folder.path());
    FileSystemModel _model;
    QStringList _loaded;

private:
    Qt::SortOrder sortIndicatorOrder() const override { return Qt::AscendingOrder; }
    int sortIndicatorSection() const override { return eFileColumnName; }
    void onSortIndicatorChanged(int, Qt::SortOrder) override {}
};

TEST_F(FileBrowser, GroupsImagesButNotMoviesAndAnnouncesTheRows) {
    _model.setSequenceModeEnabled(true);
    ASSERT_TRUE(_model.setRootPath(_path));
    int insertedRows = 0;
    QObject::connect(&_model, &FileSystemModel::rowsInserted,
                     [&](const QModelIndex&, int first, int last) { insertedRows += last - first + 1; });
    EXPECT_THAT(rowsOnceLoaded(), ElementsAre("z", "clip1.mov", "clip2.mov", "Notes.txt", "shot.####.exr 1-2"));
    EXPECT_EQ(insertedRows, 5);

    const QString pattern = _path + "/shot.####.exr";
    const QModelIndex name = _model.index(pattern);
    const QModelIndex size = _model.index(pattern, eFileColumnSize);
    EXPECT_EQ(size.data().toInt(), 10);
    EXPECT_EQ(_model.index(pattern, eFileColumnType).data().toString(), "exr");
    EXPECT_EQ(name.data(FileSystemModel::eRoleFilePath).toString(), pattern);
    EXPECT_EQ(name.parent(), _model.index(_path));
    EXPECT_THAT(std::unique_ptr<QMimeData>(_model.mimeData({name, size}))->urls(),
                ElementsAre(QUrl::fromLocalFile(pattern)));

    _model.resetCompletly(false);
    EXPECT_EQ(_model.getFileSystemItem(name), nullptr);
    EXPECT_FALSE(name.data().isValid());
    EXPECT_EQ(_model.rowCount(), 0);
}

TEST_F(FileBrowser, FiltersFilesAndSorts) {
    _model.setRegexpFilters(FileSystemModel::generateRegexpFilterFromFileExtensions({"TXT", "mov"}));
    _model.setRootPath(_path);
    _model.onSortIndicatorChanged(eFileColumnName, Qt::DescendingOrder);
    EXPECT_THAT(rowsOnceLoaded(), ElementsAre("Notes.txt", "clip2.mov", "clip1.mov", "z"));
    EXPECT_FALSE(_model.isAcceptedByRegexps("a.txt.bak"));

    _model.setRegexpFilters("*");
    EXPECT_TRUE(_model.isAcceptedByRegexps("a.txt.bak"));
}

TEST_F(FileBrowser, ListsOnlyTheLastDirectoryAskedFor) {
    _model.setRootPath(_path);
    _model.setRootPath(_path + "/z/");
    EXPECT_FALSE(_model.setRootPath(_path + "/missing"));
    EXPECT_THAT(rowsOnceLoaded(), ElementsAre("inner"));
    EXPECT_EQ(_model.rowCount(_model.index(_path)), 1);
}

TEST_F(FileBrowser, FollowsChangesOnDisk) {
    _model.setRootPath(_path + "/z");
    rowsOnceLoaded();
    ASSERT_TRUE(QFile::rename(_path + "/z/inner", _path + "/z/renamed"));
    EXPECT_THAT(rowsOnceLoaded(), ElementsAre("renamed"));

    QDir(_path + "/z").removeRecursively();
    EXPECT_TRUE(processEventsUntil([this] { return _loaded.contains("/"); }));
}

TEST_F(FileBrowser, MakesAnItemOnlyForADirectoryThatItCouldCreate) {
    _model.setRootPath(_path);
    const QModelIndex directory = _model.index(_path);
    EXPECT_FALSE(_model.mkdir(directory, "Notes.txt/below").isValid());
    EXPECT_EQ(_model.rowCount(directory), 0);
    EXPECT_EQ(_model.absolutePath(_model.mkdir(directory, "new")), _path + "/new");
    EXPECT_TRUE(QDir(_path + "/new").exists());
}

}  // namespace
}  // namespace Ombrix
