#pragma once

#include "platform/ManualVolumeWatch.h"
#include "tests/support/ScriptedOperator.h"
#include "workflows/Totalisers.h"

#include <QLocale>
#include <QString>
#include <QStringList>

#include <array>

#include <functional>
#include <memory>
#include <optional>

// A progress window that tells its owner each step it shows.
class WatchedProgress : public Progress
{
public:
    WatchedProgress(std::unique_ptr<Progress> inner, std::function<void(const QString&)> onStep)
        : m_inner(std::move(inner)), m_onStep(std::move(onStep))
    {
    }
    void setProgress(const QString& caption, const QString& stepText, int percent) override
    {
        m_inner->setProgress(caption, stepText, percent);
        if (m_onStep)
            m_onStep(stepText);
    }
    void show() override { m_inner->show(); }
    void hide() override { m_inner->hide(); }
    void repaint() override { m_inner->repaint(); }

private:
    std::unique_ptr<Progress> m_inner;
    std::function<void(const QString&)> m_onStep;
};

// The technician of every run, whatever the board does: a question is answered the way the
// upgrade goes on, the card asked for is put in, the board is exchanged when the new one is to
// be installed. How many times a question comes depends on the fault (each attempt of the
// restore asks again), so the answers are given as the questions come rather than scripted
// ahead; a question without an answer here still ends the test, as the scripted operator does.
class Technician : public ScriptedOperator
{
public:
    // Told of every question (a box with more than an OK button) before it is answered.
    std::function<void(Question question)> onQuestion;
    std::function<void(const QString& step)> onStep;
    // Told when the technician is asked to install the replacement board, before the answer.
    std::function<void()> onInstallation;
    // What the technician types into the licence box.
    QString licence = QStringLiteral("AB1");
    // The totals dialog's ten boxes as typed (read with the PC's regional settings, as the
    // dialog reads them); unset: 4321 in the first box.
    std::optional<std::array<QString, Q7Data::Totalisers::kCount>> typedTotals;
    // The photographs chosen when the program offers to add some; none: No to the offer.
    QStringList photographs;
    // Told of every message box as it is shown, a plain OK box included.
    std::function<void(const QString& text)> onMessage;

    // The card the technician holds: the one the last box that asked to take a card out of a
    // board named (the existing board's until then).
    enum class Card
    {
        Existing,
        Replacement
    };
    Card cardInHand() const { return m_cardInHand; }

    // When asked to insert the SD card, takes out whichever card is in and puts in the one in
    // hand: the old board's for the collection, the replacement's for the sending.
    void putsInCards(ManualVolumeWatch& volumes, const QString& oldCard, const QString& newCard)
    {
        m_volumes = &volumes;
        m_oldCard = oldCard;
        m_newCard = newCard;
    }

    Answer showMessage(Question question, const QString& text, const QString& caption, Buttons buttons,
                       Icon icon) override
    {
        if (onMessage)
            onMessage(text);
        if (question == Question::RemoveExistingCard)
            m_cardInHand = Card::Existing;
        else if (question == Question::RemoveReplacementCard)
            m_cardInHand = Card::Replacement;
        if (buttons != Buttons::Ok) {
            if (m_volumes && question == Question::InsertSdCard) {
                m_volumes->remove(m_oldCard);
                m_volumes->remove(m_newCard);
                m_volumes->insert(m_cardInHand == Card::Replacement ? m_newCard : m_oldCard);
            }
            // Told of the board swap ahead also when offered the fall-back without the old board.
            if (onInstallation &&
                (question == Question::InstallReplacementBoard || question == Question::SdCardOnlyFallback))
                onInstallation();
            if (onQuestion)
                onQuestion(question);
            if (question == Question::AddPhotos && !photographs.isEmpty())
                answer(Answer::Yes).answerFiles(photographs);
            else if (const auto a = answerTo(question, buttons))
                answer(*a);
        }
        return ScriptedOperator::showMessage(question, text, caption, buttons, icon);
    }
    std::optional<QString> inputText(const QString& caption, const QString& prompt,
                                     const QString& initial) override
    {
        answerText("R1");
        return ScriptedOperator::inputText(caption, prompt, initial);
    }
    std::optional<QString> sfoNumber() override
    {
        answerSfo("SFO 1");
        return ScriptedOperator::sfoNumber();
    }
    std::optional<QString> siteLicense() override
    {
        answerLicense(licence);
        return ScriptedOperator::siteLicense();
    }
    std::optional<Q7Data::Totalisers> totalisers(const Q7Data::Totalisers& initial) override
    {
        if (typedTotals) {
            answerTotals(TotalisersInput::convert(*typedTotals, QLocale::system()));
        } else {
            Q7Data::Totalisers typed;
            typed.ForwardTotal = 4321.0f;
            answerTotals(typed);
        }
        return ScriptedOperator::totalisers(initial);
    }
    std::unique_ptr<Progress> createProgress() override
    {
        return std::make_unique<WatchedProgress>(ScriptedOperator::createProgress(),
                                                 [this](const QString& step) {
                                                     if (onStep)
                                                         onStep(step);
                                                 });
    }

private:
    ManualVolumeWatch* m_volumes = nullptr;
    QString m_oldCard;
    QString m_newCard;

    Card m_cardInHand = Card::Existing;

    static std::optional<Answer> answerTo(Question question, Buttons buttons)
    {
        if (buttons == Buttons::OkCancel)
            return Answer::Ok;
        if (buttons != Buttons::YesNo)
            return std::nullopt;
        switch (question) {
        case Question::OverwriteSiteFolder:
            return Answer::Yes;
        // The totals typed in the earlier run are kept.
        case Question::OverwriteTotalisersLog:
        case Question::AddComments:
        case Question::AddPhotos:
            return Answer::No;
        default:
            return std::nullopt;
        }
    }
};
