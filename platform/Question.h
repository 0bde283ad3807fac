#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>
#include <string_view>
#include <utility>

// The questions the workflows ask, known by a stable id. A script, q7ctl or a test answers a
// question by its id, so the wording the technician reads can change without breaking them.
// The id strings are what a log or a command line names a question by: never change one.
enum class Question
{
    None, // a box nobody needs to tell apart from another: a plain message
    CheckExistingBoard,
    CheckReplacementBoard,
    RemoveExistingCard,
    RemoveReplacementCard,
    InsertSdCard,
    InstallReplacementBoard,
    SdCardOnlyWarning,
    SdCardOnlyFallback,
    ManualConfigurationWarning,
    OverwriteSiteFolder,
    OverwriteTotalisersLog,
    AddComments,
    AddPhotos,
};

inline constexpr std::array<std::pair<Question, const char*>, 14> kQuestionIds{{
    {Question::None, ""},
    {Question::CheckExistingBoard, "check-existing-board"},
    {Question::CheckReplacementBoard, "check-replacement-board"},
    {Question::RemoveExistingCard, "remove-existing-card"},
    {Question::RemoveReplacementCard, "remove-replacement-card"},
    {Question::InsertSdCard, "insert-sd-card"},
    {Question::InstallReplacementBoard, "install-replacement-board"},
    {Question::SdCardOnlyWarning, "sd-card-only-warning"},
    {Question::SdCardOnlyFallback, "sd-card-only-fallback"},
    {Question::ManualConfigurationWarning, "manual-configuration-warning"},
    {Question::OverwriteSiteFolder, "overwrite-site-folder"},
    {Question::OverwriteTotalisersLog, "overwrite-totalisers-log"},
    {Question::AddComments, "add-comments"},
    {Question::AddPhotos, "add-photos"},
}};

// The table lists every question once, in the enum's order, and no two share an id: a script
// answering one question must never answer another.
static_assert([] {
    for (std::size_t i = 0; i < kQuestionIds.size(); ++i) {
        if (kQuestionIds[i].first != Question(i))
            return false;
        for (std::size_t j = 0; j < i; ++j)
            if (std::string_view(kQuestionIds[i].second) == std::string_view(kQuestionIds[j].second))
                return false;
    }
    return true;
}());

inline QLatin1String questionId(Question question)
{
    return QLatin1String(kQuestionIds[static_cast<std::size_t>(question)].second);
}

// The question an id names; nullopt for an id no question has.
inline std::optional<Question> questionFromId(QStringView id)
{
    for (const auto& [question, name] : kQuestionIds)
        if (question != Question::None && id == QLatin1String(name))
            return question;
    return std::nullopt;
}
