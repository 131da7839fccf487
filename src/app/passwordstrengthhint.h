#pragma once

#include <QObject>
#include <QString>

class DialogService;
class PasswordStrength;
class QAbstractButton;
class QLabel;
class QLineEdit;

// How long the typed password would hold out, shown beside the password box while the strong format
// is chosen for encrypting (the classic format stores its password in the file, so no estimate means
// anything there), and the question before such a run with a weak password. The estimate is made from
// the box's own text each time it changes; the password is neither kept nor copied here.
class PasswordStrengthHint : public QObject
{
    Q_OBJECT

public:
    struct Controls
    {
        QLineEdit* password;      // Text1
        QAbstractButton* strong;  // Check1
        QAbstractButton* encrypt; // Option1
        QLabel* label;            // Label3: the estimate, right-aligned above the password box
    };

    PasswordStrengthHint(Controls controls, DialogService& dialogs, QObject* parent = nullptr);

    // Shows the estimate for the controls as they are now, or hides it.
    void refresh();
    // Whether a run may start: with the strong format chosen for encrypting and a weak password,
    // asks once (No is the default) and answers the user's choice; true in every other case.
    bool startConfirmed();

    // The label's text for an estimate, and the question before a run.
    static QString shownText(const PasswordStrength& strength);
    static QString question(const PasswordStrength& strength);

private:
    bool estimateWanted() const;

    Controls m_controls;
    DialogService& m_dialogs;
};
