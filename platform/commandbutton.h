#pragma once

#include <blendpictures.h>

#include <QPushButton>

// A push button that can serve as the trigger of a blend pass: disabled, it shows greyed and
// ignores clicks.
class CommandButton : public QPushButton, public Trigger
{
    Q_OBJECT

public:
    explicit CommandButton(const QString &caption, QWidget *parent = nullptr);

    void setTriggerEnabled(bool enabled) override;
};
