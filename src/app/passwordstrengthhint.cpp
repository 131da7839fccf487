#include "app/passwordstrengthhint.h"

#include "common/dialogservice.h"
#include "crypto/passwordstrength.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>

PasswordStrengthHint::PasswordStrengthHint(Controls controls, DialogService& dialogs, QObject* parent)
    : QObject(parent)
    , m_controls(controls)
    , m_dialogs(dialogs)
{
    // The box's text is read again on every change; the signal's copy of it is not used.
    connect(m_controls.password, &QLineEdit::textChanged, this, &PasswordStrengthHint::refresh);
    connect(m_controls.strong, &QAbstractButton::toggled, this, &PasswordStrengthHint::refresh);
    connect(m_controls.encrypt, &QAbstractButton::toggled, this, &PasswordStrengthHint::refresh);
    refresh();
}

bool PasswordStrengthHint::estimateWanted() const
{
    // An empty box is refused by the run itself, with its own message.
    return m_controls.strong->isChecked() && m_controls.encrypt->isChecked() && !m_controls.password->text().isEmpty();
}

void PasswordStrengthHint::refresh()
{
    QLabel& label = *m_controls.label;
    if (!estimateWanted()) {
        label.hide();
        label.clear();
        return;
    }
    label.setText(shownText(PasswordStrength::estimate(m_controls.password->text())));
    // Right-aligned with the password box, as wide as its text, in the band above the box.
    const QRect box = m_controls.password->geometry();
    const int width = qMin(label.sizeHint().width(), box.right() + 1);
    label.setGeometry(box.right() + 1 - width, 0, width, box.top());
    label.show();
}

bool PasswordStrengthHint::startConfirmed()
{
    if (!estimateWanted()) {
        return true;
    }
    const PasswordStrength strength = PasswordStrength::estimate(m_controls.password->text());
    if (!strength.weak()) {
        return true;
    }
    return m_dialogs.messageBox(question(strength), QString(), DialogService::Buttons::YesNo,
                                DialogService::Icon::Warning, DialogService::Answer::No) == DialogService::Answer::Yes;
}

QString PasswordStrengthHint::shownText(const PasswordStrength& strength)
{
    return (strength.weak() ? tr("Weak password: guessed in %1") : tr("Time to guess it: %1"))
        .arg(strength.timeToGuess());
}

QString PasswordStrengthHint::question(const PasswordStrength& strength)
{
    return tr("This password can be guessed in %1. Encrypt with it anyway?").arg(strength.timeToGuess());
}
