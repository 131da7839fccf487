// Runs the file list's test classes in one executable.

#include <QCoreApplication>

int runFileListModelTests(int argc, char** argv);
int runRowReorderTests(int argc, char** argv);
int runSampleFilesTests(int argc, char** argv);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int failures = 0;
    failures += runFileListModelTests(argc, argv);
    failures += runRowReorderTests(argc, argv);
    failures += runSampleFilesTests(argc, argv);
    return failures;
}
