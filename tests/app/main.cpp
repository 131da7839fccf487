// Runs the window's test classes in one executable.

#include <QApplication>

// Each runner executes one test class on the same arguments.
int runForm1Tests(int argc, char** argv);
int runIntakeRouteTests(int argc, char** argv);
int runAppearanceTests(int argc, char** argv);
int runLanguageTests(int argc, char** argv);

int main(int argc, char** argv)
{
    // A single QApplication serves every class and lives until all runners return.
    QApplication app(argc, argv);
    int failures = 0;
    failures += runForm1Tests(argc, argv);
    failures += runIntakeRouteTests(argc, argv);
    failures += runAppearanceTests(argc, argv);
    failures += runLanguageTests(argc, argv);
    // The result is the sum of failures over all classes, so it is zero only when every class
    // passes.
    return failures;
}
