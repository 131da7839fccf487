#pragma once

#include <QString>

// Everything modal or external the program asks of the desktop: message boxes, the input box,
// the file and folder choosers, opening folders and web addresses, the pointer position and the
// random draw. The window gets the Qt implementation; tests get a scripted fake.
class DialogService
{
public:
    enum class Buttons { Ok, YesNo };
    enum class Icon { None, Information, Warning, Critical, Question };
    enum class Answer { Ok, Yes, No };

    // A multi-select open dialog whose selection does not fit in its result buffer fails with
    // this error number instead of returning a result.
    static constexpr int TooManyFilesError = 20476;
    // The size of the open dialog's result buffer, in characters of result text.
    static constexpr qsizetype OpenResultBufferChars = 1024 * 1024;

    struct OpenFileRequest
    {
        QString title;
        QString filter; // "Description|pattern|" pairs
        bool multiSelect = true;
    };

    struct OpenFileResult
    {
        // Empty on cancel; one full path for one file; otherwise the folder, then for each
        // chosen file a NUL character and its name.
        QString fileName;
        // Non-zero when the dialog failed (TooManyFilesError for a selection that is too large).
        int error = 0;
    };

    virtual ~DialogService();

    // An empty caption means the application title.
    virtual Answer messageBox(const QString& text, const QString& caption, Buttons buttons, Icon icon,
                              Answer defaultButton = Answer::Ok) = 0;
    // The typed text on OK, an empty text on Cancel.
    virtual QString inputBox(const QString& prompt, const QString& title, const QString& defaultText) = 0;
    virtual OpenFileResult showOpen(const OpenFileRequest& request) = 0;
    // The chosen folder, or an empty text on cancel.
    virtual QString browseForFolder(const QString& prompt, const QString& startFolder) = 0;
    // False when no file browser took the folder.
    virtual bool openFolder(const QString& path) = 0;
    virtual bool openUrl(const QString& url) = 0;
    // A real number in [0, 1), drawn from a generator seeded by the time of day.
    virtual double randomDraw() = 0;

    // The caption of every box that names none of its own.
    void setApplicationTitle(const QString& title) { m_applicationTitle = title; }
    QString applicationTitle() const { return m_applicationTitle; }

private:
    QString m_applicationTitle;
};
