/*
 * Drives TQ7Report end to end against a simulated board on a pseudo-terminal, with a fast clock
 * fixed at one moment and a scripted operator that answers each dialog in turn and records what
 * was shown. Each test calls connectTo first, then builds a report with report(), and checks the
 * collected rows, the dialogs, the requests the board received and the PDF left in a temporary
 * folder. Faults are set on the board only after connectTo, so its fetches succeed and only the
 * report's own traffic is dropped or unanswered. warpTime keeps time-outs short while the board is
 * silent, and cleanup releases the port before the board after every test.
 */
#include "report/TQ7Report.h"

#include "platform/Clock.h"
#include "link/Q7Port.h"
#include "tests/support/ScriptedOperator.h"
#include "sim/SimulatedBoard.h"
#include "tests/support/TimeWarp.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using Kind = ScriptedOperator::Kind;

using sim::BoardModel;
using sim::SimulatedBoard;

namespace {

// kSteps and kPercents pair up by index: verifyProgressSteps expects exactly these six progress
// texts, with these percentages, in this order.
const QStringList kSteps = {"Establishing Communications", "Reading Firmware Version",
                            "Reading Site Information",    "Reading Totalisers",
                            "Reading Diagnostics",         "Reading Configuration"};
const QList<int> kPercents = {0, 10, 20, 40, 60, 80};
// The exact message texts compared with m_op.texts(Kind::Message), so any change of wording in the
// report breaks these comparisons.
const QString kCommentsQuestion = "Would you like to add some comments to the report?";
const QString kFailure = "Failed to collect data from Q7 connection";

} // namespace

// The report against a simulated board behind a pseudo-terminal, as a workflow runs it: the
// link is open and the three records were fetched before the report starts.
class TestTQ7Report : public QObject
{
    Q_OBJECT

    std::unique_ptr<SimulatedBoard> m_board;
    std::unique_ptr<FastClock> m_clock;
    std::unique_ptr<Q7Port> m_port;
    std::unique_ptr<QTemporaryDir> m_folder;
    // Reassigned in connectTo, so each test starts with an empty script and an empty record of
    // what was shown.
    ScriptedOperator m_op;

    // The order matters: the clock exists before the port that is built on it, and the port is
    // open before the three fetches go out over it.
    void connectTo(BoardModel model)
    {
        m_board = std::make_unique<SimulatedBoard>(std::move(model));
        QString error;
        QVERIFY2(m_board->start(&error), qPrintable(error));
        m_clock = std::make_unique<FastClock>();
        // A fixed time makes the date row and the PDF file name predictable in every test.
        m_clock->setDateTime(QDateTime(QDate(2026, 12, 8), QTime(14, 5, 9)));
        m_port = std::make_unique<Q7Port>(*m_clock);
        QVERIFY(m_port->OpenPort(m_board->devicePath(), 9600));
        for (int id : {4, 5, 6})
            QVERIFY(m_port->getStucture(std::uint8_t(id)));
        // A fresh temporary folder per test, so pdfs() sees only this test's output.
        m_folder = std::make_unique<QTemporaryDir>();
        m_op = ScriptedOperator();
    }

    // The folder path ends in "/", so the report's file name is appended directly; structurePath
    // checks that documentPath is this folder plus the single PDF found there.
    std::unique_ptr<TQ7Report> report(bool show = false)
    {
        auto r = std::make_unique<TQ7Report>(m_op, *m_clock, show, "Pre Upgrade Report ",
                                             m_folder->path() + "/", *m_port);
        r->setOperatorName("Jo Bloggs");
        r->setSiteLicence("A123");
        return r;
    }

    // Runs time-outs quickly while the board stays silent: a quarter of a second every 20 ms.
    std::unique_ptr<TimeWarp> warpTime() { return std::make_unique<TimeWarp>(*m_clock, 250); }

    QList<ScriptedOperator::Shown> shownOf(ScriptedOperator::Kind kind) const { return m_op.shown(kind); }

    // Compares caption, text and percent of each progress step pairwise, and the count first, so a
    // missing or extra step fails here.
    void verifyProgressSteps()
    {
        const auto steps = shownOf(Kind::Progress);
        QCOMPARE(steps.size(), kSteps.size());
        for (int i = 0; i < steps.size(); ++i) {
            QCOMPARE(steps[i].caption, QString("Generating Report"));
            QCOMPARE(steps[i].text, kSteps[i]);
            QCOMPARE(steps[i].percent, kPercents[i]);
        }
    }

    // Lists only regular files ending in .pdf, so a test can tell whether a document was written
    // at all.
    QStringList pdfs() const { return QDir(m_folder->path()).entryList({"*.pdf"}, QDir::Files); }

    // Counts the requests the board received whose type and first payload byte match this filter
    // and whose second byte is id; the size check keeps both indexed reads in range. One request
    // each for 0 and 1 marks the structure path, none marks the register path.
    int structureRequests(std::uint8_t id) const
    {
        int n = 0;
        for (const auto& r : m_board->requestsReceived())
            if (r.type == 0x80 && r.payload.size() >= 2 && std::uint8_t(r.payload[0]) == 0x13 &&
                std::uint8_t(r.payload[1]) == id)
                ++n;
        return n;
    }

private slots:
    // Destroys the port before the board, the reverse of the order in which connectTo made them.
    void cleanup()
    {
        m_port.reset();
        m_board.reset();
    }

    // Firmware "0052" takes the structure path; the script gives an SFO number, Yes to comments
    // and two comment lines, and report(true) asks for a preview.
    void structurePath()
    {
        connectTo(BoardModel::existing()); // firmware "0052"
        m_op.answerSfo("SFO 12345 6789")
            .answer(Operator::Answer::Yes)
            .answerComments(QStringList{"Board replaced.", "Seal renewed."});
        auto r = report(true);
        QVERIFY(r->BuildReport());

        verifyProgressSteps();
        // Each structure is requested exactly once when nothing is dropped.
        QCOMPARE(structureRequests(0), 1);
        QCOMPARE(structureRequests(1), 1);
        QCOMPARE(r->sfoNumber(), QString("SFO 12345 6789"));
        const QStringList info = r->information();
        QCOMPARE(info.size(), 7);
        // The date row shows the fixed clock time set in connectTo, since no time-out advanced the
        // clock.
        QCOMPARE(info[0], QString("Date        = 8 Dec 2026 14:05:09"));
        QCOMPARE(info[1], QString("Operator                      = Jo Bloggs"));
        QCOMPARE(info[2], QString("Site License                  = A123"));
        QCOMPARE(info[3], QString("Meter ID         = 40123456"));
        // The model's firmware "0052" is shown as "005.2" on this path; registerPath shows "0051"
        // as read.
        QCOMPARE(info[4], QString("Firmware Version              = 005.2"));
        QCOMPARE(info[5], QString("ESN                           = 3C 1F 00 51 07 21 "));
        QCOMPARE(info[6], QString("Q7 S/N                        = SFO 12345 6789"));
        QCOMPARE(r->totals().size(), 10);
        QCOMPARE(r->totals()[0], QString("ForwardTotal        \t= 1234.567875 ML"));
        QCOMPARE(r->diagnostics()[0], QString("Number of Resets              = 17"));
        QVERIFY(r->diagnostics().contains("Flow Rate  = 5.14 ML/Day"));
        QVERIFY(r->diagnostics().contains("Coil Current     = 200.00 mA"));
        QVERIFY(r->diagnostics().contains("System Fault(eror) = ***** Low battery volts"));
        // These row counts come from the simulated board's model, not from the report's own
        // layout.
        QCOMPARE(r->configuration().size(), 50);
        QCOMPARE(r->calibration().size(), 20);
        QCOMPARE(r->basicCalibration().size(), 19);
        QCOMPARE(r->comments(), (QStringList{"Board replaced.", "Seal renewed."}));

        // The SFO question comes after the other information rows, comments after collection.
        QStringList order;
        // Progress kinds are left out, so only the dialogs remain, in the order they were shown.
        for (const auto& s : m_op.shown())
            if (s.kind != Kind::Progress && s.kind != Kind::ProgressShown && s.kind != Kind::ProgressHidden)
                order << ScriptedOperator::kindName(s.kind) + ":" + s.text;
        // "preview:" appears only because this report was built with show set to true.
        QCOMPARE(order, (QStringList{"sfo:", "message:" + kCommentsQuestion, "comments:", "preview:"}));
        QCOMPARE(shownOf(Kind::Message).first().caption, QString("Add Comments"));
        // The name joins the prefix, the site licence and the clock time, with the time's
        // separators replaced.
        QCOMPARE(pdfs(), QStringList{"Pre Upgrade Report _A123_08_Dec_2026 14_05_09.pdf"});
        QCOMPARE(r->documentPath(), m_folder->path() + "/" + pdfs().first());
        QVERIFY(m_op.scriptDone());
    }

    // Firmware "0051" takes the register path: no structure requests, rows with different padding
    // and the raw version string; No to comments and no preview.
    void registerPath()
    {
        BoardModel model = BoardModel::existing();
        model.firmware = "0051";
        connectTo(model);
        m_op.answerSfo("SFO 12345 6789").answer(Operator::Answer::No);
        auto r = report();
        QVERIFY(r->BuildReport());

        verifyProgressSteps();
        QCOMPARE(structureRequests(0), 0);
        QCOMPARE(structureRequests(1), 0);
        QCOMPARE(r->information(),
                 (QStringList{"Date        = 8 Dec 2026 14:05:09", "Operator = Jo Bloggs",
                              "Site License = A123", "MeterID          = 40123456", "Firmware version = 0051",
                              "ESN              = 3C 1F 00 51 07 21 ", "Q7 S/N = SFO 12345 6789"}));
        QCOMPARE(r->totals()[0], QString("ForwardTotal        \t= 1234.567875 ML"));
        const QStringList d = r->diagnostics();
        QCOMPARE(d[0], QString("Number of Resets = 17"));
        QCOMPARE(d[1], QString("Simulation Mode = OFF"));
        QVERIFY(d[2].startsWith("Q7 Date/Time   = "));
        // The flow rate keeps more digits here, 5.14166, than on the structure path, 5.14.
        QVERIFY(d.contains("Flow Rate  = 5.14166 ML/Day"));
        QVERIFY(d.contains("Coil Current     = 200.00 mA"));
        QVERIFY(d.contains("Gate    = OPEN"));
        QCOMPARE(d.last(), QString("Option Card Slot 2 = EMPTY SLOT"));
        QCOMPARE(r->configuration().size(), 50);
        // No to comments: nothing asked beyond the question, and no Comments section.
        QVERIFY(r->comments().isEmpty());
        QVERIFY(shownOf(Kind::Comments).isEmpty());
        QCOMPARE(pdfs().size(), 1);
        QVERIFY(shownOf(Kind::Preview).isEmpty());
    }

    // With every version read dropped, the report falls back to the register path although the
    // model says "0052", and the Information section has no firmware row.
    void failedVersionReadTakesTheRegisterPath()
    {
        connectTo(BoardModel::existing()); // firmware "0052", but its version read goes unanswered
        sim::BoardFaults faults;
        // Frames the board sends from here: 1 null reply (Establishing), 2 null reply, 3-6 the
        // four version reads; then again 7 null reply, 8-11 the version reads of the
        // Information section.
        faults.dropFrames = {3, 4, 5, 6, 8, 9, 10, 11};
        m_board->setFaults(faults);
        // Held until the end of the test so that every dropped read times out quickly.
        const auto warp = warpTime();
        m_op.answerSfo(std::nullopt).answer(Operator::Answer::No);
        auto r = report();
        QVERIFY(r->BuildReport());

        QCOMPARE(structureRequests(0), 0);
        // The date row shows the clock after the four unanswered reads: later than 14:05:09.
        QVERIFY(r->information()[0].startsWith("Date        = 8 Dec 2026 14:0"));
        QCOMPARE(r->information().mid(1),
                 (QStringList{"Operator = Jo Bloggs", "Site License = A123", "MeterID          = 40123456",
                              "ESN              = 3C 1F 00 51 07 21 "}));
        QCOMPARE(r->diagnostics()[0], QString("Number of Resets = 17"));
        // The SFO dialog was cancelled: no row, and an empty number for the caller.
        QVERIFY(r->sfoNumber().isEmpty());
    }

    // A cancelled SFO dialog leaves six information rows with no S/N row; scriptDone confirms
    // every scripted answer was used.
    void cancelledSfoDialog()
    {
        connectTo(BoardModel::existing());
        m_op.answerSfo(std::nullopt).answer(Operator::Answer::Yes).answerComments(QStringList{});
        auto r = report();
        QVERIFY(r->BuildReport());
        QVERIFY(r->sfoNumber().isEmpty());
        QCOMPARE(r->information().size(), 6);
        QVERIFY(!r->information().last().startsWith("Q7 S/N"));
        // OK on an empty memo adds nothing.
        QVERIFY(r->comments().isEmpty());
        QVERIFY(m_op.scriptDone());
    }

    // With a silent board, the first step fails, BuildReport returns false and no section collects
    // any row.
    void boardThatStopsAnswering()
    {
        connectTo(BoardModel::existing());
        sim::BoardFaults faults;
        faults.silent = true;
        m_board->setFaults(faults);
        const auto warp = warpTime();
        m_op.answer(Operator::Answer::Yes).answerComments(QStringList{"Board dead on arrival."});
        auto r = report();
        QVERIFY(!r->BuildReport());

        // Taking each accessor's address requires it to return a reference; all six lists must be
        // empty.
        for (const QStringList* rows : {&r->information(), &r->totals(), &r->diagnostics(),
                                        &r->configuration(), &r->calibration(), &r->basicCalibration()})
            QVERIFY(rows->isEmpty());
        const auto steps = shownOf(Kind::Progress);
        // Only the first progress step was shown before the failure.
        QCOMPARE(steps.size(), 1);
        QCOMPARE(steps[0].text, kSteps[0]);
        // The comments question still comes, before the failure message; no document.
        QCOMPARE(m_op.texts(Kind::Message), (QStringList{kCommentsQuestion, kFailure}));
        QVERIFY(pdfs().isEmpty());
    }

    // Structure 1 is tried three times before the structure path gives up, and the whole report
    // fails with no rows and no file.
    void unreadableInformationStructureFailsTheStructurePath()
    {
        connectTo(BoardModel::existing());
        sim::BoardFaults faults;
        // 1 and 2 null replies, 3 the version, 4 structure 0; the three tries of structure 1 go
        // unanswered.
        faults.dropFrames = {5, 6, 7};
        m_board->setFaults(faults);
        const auto warp = warpTime();
        m_op.answer(Operator::Answer::No);
        auto r = report();
        QVERIFY(!r->BuildReport());
        QCOMPARE(structureRequests(0), 1);
        QCOMPARE(structureRequests(1), 3);
        QVERIFY(r->information().isEmpty());
        QCOMPARE(m_op.texts(Kind::Message), (QStringList{kCommentsQuestion, kFailure}));
        QVERIFY(pdfs().isEmpty());
    }

    // The report is built directly, without an operator name or licence, and points into a folder
    // that does not exist.
    void unwritableFolderIsNotASuccess()
    {
        connectTo(BoardModel::existing());
        m_op.answerSfo("SFO 12345 6789").answer(Operator::Answer::No);
        TQ7Report r(m_op, *m_clock, false, "Q7 Report ", m_folder->path() + "/missing/", *m_port);
        QVERIFY(!r.BuildReport());
        // documentPath is tested with !, so it stays empty when no file was written.
        QVERIFY(!r.documentPath());
        // A failed write is not reported with the collection failure message.
        QVERIFY(!m_op.texts(Kind::Message).contains(kFailure));
    }
};

QTEST_MAIN(TestTQ7Report)
#include "TestTQ7Report.moc"
