// Runs the strong format's file tests in one executable.

#include <QCoreApplication>

int runStrongFileTests(int argc, char** argv);
int runTamperTests(int argc, char** argv);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int failures = 0;
    failures += runStrongFileTests(argc, argv);
    failures += runTamperTests(argc, argv);
    return failures;
}
