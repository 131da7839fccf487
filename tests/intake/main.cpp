// Runs the intake's test classes in one executable.

#include <QCoreApplication>

int runFileSystemFactsTests(int argc, char** argv);
int runFolderWalkTests(int argc, char** argv);
int runAddFilesDialogResultTests(int argc, char** argv);

// qExec reports non-zero when any test fails, so the summed exit code is non-zero if any class
// failed.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int failures = 0;
    failures += runFileSystemFactsTests(argc, argv);
    failures += runFolderWalkTests(argc, argv);
    failures += runAddFilesDialogResultTests(argc, argv);
    return failures;
}
