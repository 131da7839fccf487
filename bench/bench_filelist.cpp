// The file list under load: 100,000 rows appended one by one and at once, with and without a view on
// top, against the same paths appended to a plain QStringList; then lookups, exchanges and clearing.
// Run with QT_QPA_PLATFORM=offscreen.

#include "filelist/filelistmodel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QTableView>
#include <QTreeView>

#include <cstdio>
#include <functional>

namespace {

constexpr int Rows = 100000;

QStringList makePaths()
{
    QStringList paths;
    paths.reserve(Rows);
    for (int i = 0; i < Rows; ++i) {
        paths << QStringLiteral("/home/user/documents/project %1/file-%2.txt").arg(i / 100).arg(i);
    }
    return paths;
}

FileListModel* makeModel(QObject* parent)
{
    auto* model = new FileListModel(parent);
    model->addColumn(QStringLiteral("File(s)"));
    model->addColumn(QStringLiteral("Progress"));
    return model;
}

QTreeView* makeTree(FileListModel* model)
{
    auto* view = new QTreeView;
    // As the window's list: a flat report view with rows of one height.
    view->setRootIsDecorated(false);
    view->setUniformRowHeights(true);
    view->setModel(model);
    view->resize(520, 170);
    view->show();
    // Lets the shown view finish its first layout and paint here, so that work is not counted in
    // the first timed step.
    QCoreApplication::processEvents();
    return view;
}

QTableView* makeTable(FileListModel* model)
{
    auto* view = new QTableView;
    view->setModel(model);
    view->resize(520, 170);
    view->show();
    QCoreApplication::processEvents();
    return view;
}

// The time of the work, including the view's catching up afterwards (its delayed layout and paint).
double timeMs(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    // Runs inside the timing so the view's queued layout and paint, set off by the work, count
    // towards the result.
    QCoreApplication::processEvents();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

void report(const char* what, double ms, double referenceMs)
{
    // A zero reference prints a ratio of 0.0 instead of dividing by zero.
    std::printf("%-58s %9.1f ms  %7.1fx reference\n", what, ms, referenceMs > 0 ? ms / referenceMs : 0.0);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList paths = makePaths();

    QStringList plain;
    // The baseline: the same 100,000 paths appended to a plain list with no model or view, against
    // which every later row is divided.
    const double reference = timeMs([&] {
        for (const QString& path : paths) {
            plain.append(path);
        }
    });
    std::printf("%d rows; reference: QStringList::append one by one %.1f ms\n", Rows, reference);

    {
        // Each block has its own owner, so its model is built empty and destroyed with the owner
        // at the block's end; no test sees rows left by another.
        QObject owner;
        FileListModel* model = makeModel(&owner);
        report("AddFileRow one by one, no view", timeMs([&] {
                   for (const QString& path : paths) {
                       model->AddFileRow(path);
                   }
               }),
               reference);
        // The argument matches none of the generated paths, so the lookup cannot stop early on a
        // match; its result is thrown away.
        report("IsInList, a path not listed (full scan)",
               timeMs([&] { (void)model->IsInList(QStringLiteral("/not/listed")); }), reference);
    }
    {
        QObject owner;
        FileListModel* model = makeModel(&owner);
        QTreeView* view = makeTree(model);
        report("AddFileRow one by one, QTreeView (uniform rows) shown", timeMs([&] {
                   for (const QString& path : paths) {
                       model->AddFileRow(path);
                   }
               }),
               reference);
        report("1,000 neighbour exchanges (a drag down the list), tree", timeMs([&] {
                   for (int i = 0; i < 1000; ++i) {
                       // Pairs rows next to each other, (0,1), (1,2) up to (999,1000), so every
                       // change lands close to the one before.
                       model->swapTexts(i, i + 1);
                   }
               }),
               reference);
        // Worst case: the tree looks up each changed row by its distance from the last one it drew.
        report("2,000 exchanges far apart with the tree shown", timeMs([&] {
                   for (int i = 0; i < 2000; ++i) {
                       // Pairs a row near the top with one near the bottom: i = 0 gives rows 0 and
                       // 99,999, and i = 1,999 gives 1,999 and 98,000, so no row is used twice.
                       model->swapTexts(i, Rows - 1 - i);
                   }
               }),
               reference);
        report("setProgress on every row with the tree shown", timeMs([&] {
                   // Touches all 100,000 row numbers, which assumes setProgress's row numbers
                   // still cover every row after the exchanges above.
                   for (int i = 0; i < Rows; ++i) {
                       model->setProgress(i, QStringLiteral("Done Encrypting."));
                   }
               }),
               reference);
        report("removeFileRow of the first row, 1,000 times, tree shown", timeMs([&] {
                   for (int i = 0; i < 1000; ++i) {
                       // Always passes row 0, so each call works on the first row of whatever the
                       // model holds at that point.
                       model->removeFileRow(0);
                   }
               }),
               reference);
        report("clear with the tree shown", timeMs([&] { model->clear(); }), reference);
        // The view has no parent, so it is deleted here while the model still exists; the model
        // goes only when its owner leaves scope.
        delete view;
    }
    {
        QObject owner;
        FileListModel* model = makeModel(&owner);
        QTreeView* view = makeTree(model);
        // One call with all 100,000 paths, to set against the one-by-one AddFileRow loop under the
        // same kind of tree view.
        report("addFileRows at once, QTreeView shown", timeMs([&] { model->addFileRows(paths); }), reference);
        delete view;
    }
    {
        QObject owner;
        FileListModel* model = makeModel(&owner);
        QTableView* view = makeTable(model);
        report("AddFileRow one by one, QTableView shown", timeMs([&] {
                   for (const QString& path : paths) {
                       model->AddFileRow(path);
                   }
               }),
               reference);
        delete view;
    }
    // Returns 0 whatever the times are; the figures are only printed.
    return 0;
}
