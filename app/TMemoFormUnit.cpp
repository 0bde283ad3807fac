/*
 * A modal memo dialog: the technician types free text, OK or Cancel ends exec(), and lines() hands
 * the text back split into lines.
 */
#include "app/TMemoFormUnit.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TMemoFormUnit::TMemoFormUnit(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("MemoFormUnit"));
    setWindowTitle(QStringLiteral("Memo Dialog"));
    setFixedSize(639, 297);

    auto* frame = new QFrame(this);
    frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Memo1 = new QPlainTextEdit(frame);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves focus to the buttons instead of inserting a tab character, so tabs never reach the
    // returned lines.
    Memo1->setTabChangesFocus(true);
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(2, 2, 2, 2);
    frameLayout->addWidget(Memo1);

    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(frame);
    layout->addLayout(buttons);

    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

QStringList TMemoFormUnit::lines() const
{
    const QString text = Memo1->toPlainText();
    // Checked before splitting, since splitting an empty text would give one empty line instead of
    // none.
    if (text.isEmpty())
        return {};
    QStringList result = text.split(QLatin1Char('\n'));
    // Only a single trailing empty line is dropped: "a\nb\n" gives ["a","b"], while "a\n\n" gives
    // ["a",""].
    if (result.back().isEmpty())
        result.removeLast();
    return result;
}

void TMemoFormUnit::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Focus goes to the memo each time the dialog shows, so typing starts there without a click.
    FormShow();
}

void TMemoFormUnit::FormShow()
{
    Memo1->setFocus();
}
