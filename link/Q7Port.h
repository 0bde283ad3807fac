#pragma once

#include "records/BoardTime.h"
#include "records/Q7Data.h"
#include "link/Q7FileTransfer.h"
#include "link/Q7Frame.h"
#include "link/Q7FrameCodec.h"
#include "link/Q7ReceiveEngine.h"
#include "records/StructureId.h"
#include "records/TDateTime.h"

#include <QObject>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

class Clock;
class Operator;
class TVaComm;

// One serial link to a Q7 board: the port, and the requests built on three parts it composes:
// the frame codec (the three framings over one frame record), the receive engine (bytes from
// the port sorted into frames) and the file transfer (blocks the board streams into a file).
//
// Everything runs on the GUI thread. Replies get in only while a wait lets events run, and
// every wait reads time through the injected Clock. The receive engine can also be fed bytes
// and timer ticks directly (receiveBytes, rxTimeoutTimerEvent), without a port or an event
// loop, which is how it is fuzzed.
class Q7Port : public QObject
{
public:
    using RxState = Q7ReceiveEngine::State;

    static constexpr int kRxBufferSize = Q7ReceiveEngine::kRxBufferSize;
    static constexpr int kRtuSilenceTicks = Q7ReceiveEngine::kRtuSilenceTicks;
    static constexpr int kAbandonTicks = Q7ReceiveEngine::kAbandonTicks;
    static constexpr int kRxTickMs = Q7ReceiveEngine::kTickMs;
    static constexpr int kFileTransferTimerMs = Q7FileTransfer::kFileTransferTimerMs;
    static constexpr int kCommsTimerMs = Q7FileTransfer::kCommsTimerMs;

    static constexpr std::uint8_t DLE = Q7FrameCodec::DLE;
    static constexpr std::uint8_t STX = Q7FrameCodec::STX;
    static constexpr std::uint8_t ETX = Q7FrameCodec::ETX;
    static constexpr std::uint8_t kStuff = Q7FrameCodec::kStuff;

    explicit Q7Port(Clock& clock, QObject* parent = nullptr);
    ~Q7Port() override;

    // ---- published events: one handler each, called only when set -------------------------
    using PortEvent = std::function<void(Q7Port& sender)>;
    using DebugEvent = std::function<void(Q7Port& sender, const QString& data)>;
    using DownLoadEvent = std::function<void(Q7Port& sender, int size, int downloaded, int temp)>;
    using ConfigurePortHandler = std::function<void(TVaComm& comm)>;

    void setOnRxEvent(PortEvent handler) { m_onRxEvent = std::move(handler); }
    void setOnTxEvent(PortEvent handler) { m_onTxEvent = std::move(handler); }
    void setOnPortDebugEvent(DebugEvent handler) { m_onPortDebugEvent = std::move(handler); }
    const DebugEvent& onPortDebugEvent() const { return m_onPortDebugEvent; }
    void setOnDownLoadEvent(DownLoadEvent handler) { m_onDownLoadEvent = std::move(handler); }

    // Shown by OpenPort for the port number 0 instead of the fixed line settings; it edits the
    // component's settings in place. Unset, port 0 opens with whatever the component holds.
    void setOnConfigurePort(ConfigurePortHandler handler) { m_onConfigurePort = std::move(handler); }
    const ConfigurePortHandler& onConfigurePort() const { return m_onConfigurePort; }

    // ---- serial port layer ------------------------------------------------------------------
    bool portOpen = false;

    bool OpenPort(const QString& portName, long baudRate = 9600);
    // Why the last OpenPort failed to open the device (the system's reason, or who may open
    // it); empty when it succeeded or the name was refused before any device was tried.
    QString openError() const { return m_openError; }
    void PutChar(std::uint8_t byte);
    void FlushCommsBuffers();
    void DelaySeconds(unsigned long seconds);

    TVaComm& comm() { return *m_comm; }
    // The device went away after OpenPort; nothing more gets through until it is opened again.
    bool linkLost() const;

    // ---- the parts it composes --------------------------------------------------------------
    Q7FrameCodec& codec() { return m_codec; }
    // The frame being sent or the frame last received.
    Q7Frame& frame() { return m_codec.frame(); }
    const Q7Frame& frame() const { return m_codec.frame(); }
    void resetRxTxFrame(bool full) { m_receiver.reset(full); }

    Q7ReceiveEngine& receiver() { return m_receiver; }
    const Q7ReceiveEngine& receiver() const { return m_receiver; }
    // Bytes and ticks straight into the receive engine, as from the port.
    void receiveBytes(std::span<const std::uint8_t> bytes) { m_receiver.receiveBytes(bytes); }
    void rxTimeoutTimerEvent() { m_receiver.tick(); }

    Q7FileTransfer& fileTransfer() { return m_files; }
    const Q7FileTransfer& fileTransfer() const { return m_files; }
    void fileTransferTimeoutTimerEvent() { m_files.fileTimerExpired(); }
    void commsTimeoutTimerEvent() { m_files.commsTimerExpired(); }

    // ---- requests (the caller's buffer is the size of the frame record's data area) ----------
    using RequestBuffer = std::array<std::uint8_t, Q7Frame::kDataSize>;
    using TDateTime = Q7Data::TDateTime;

    bool sendKalderFrame(std::uint8_t command, RequestBuffer& buffer, std::uint16_t& length,
                         std::uint16_t timeout);
    bool readRegisters(std::uint16_t start, std::uint16_t count, RequestBuffer& buffer, std::uint16_t& length,
                       std::uint16_t timeout);
    bool writeSingleRegister(std::uint16_t reg, std::uint16_t value, RequestBuffer& buffer,
                             std::uint16_t& length, std::uint16_t timeout);
    bool writeRegisters(std::uint16_t start, std::uint16_t count, RequestBuffer& buffer,
                        std::uint16_t& length, std::uint16_t timeout);
    bool readRegistersRTU(std::uint16_t start, std::uint16_t count, RequestBuffer& buffer,
                          std::uint16_t& length, std::uint16_t timeout);
    bool writeSingleRegisterRTU(std::uint16_t reg, std::uint16_t value, RequestBuffer& buffer,
                                std::uint16_t& length, std::uint16_t timeout);
    bool writeRegistersRTU(std::uint16_t start, std::uint16_t count, RequestBuffer& buffer,
                           std::uint16_t& length, std::uint16_t timeout);
    bool sendEmbeddedFrame(std::uint8_t node, std::uint8_t function, std::uint16_t start, std::uint16_t count,
                           RequestBuffer& buffer, std::uint16_t& length, std::uint16_t timeout);
    bool sendNullCommand();
    void abortCommand() { m_abortFlag = true; }

    bool readUI16Register(std::uint16_t address, std::uint16_t* value);
    bool readUI32Register(std::uint16_t address, unsigned long* value);
    bool readF32Register(std::uint16_t address, float* value);
    bool readTimeStampRegister(std::uint16_t address, TDateTime* value);
    bool readTotals(Q7Data::Totalisers* totals);

    bool setTime(TDateTime time, RequestBuffer& buffer, std::uint16_t& length, std::uint16_t timeout,
                 Q7Data::ProtocolType protocol);
    bool resetTotalisers(std::uint16_t value, RequestBuffer& buffer, std::uint16_t& length,
                         std::uint16_t timeout, Q7Data::ProtocolType protocol);
    bool setCommsAccess(std::uint16_t value, RequestBuffer& buffer, std::uint16_t& length,
                        std::uint16_t timeout, Q7Data::ProtocolType protocol);
    bool setDateTime(TDateTime time, bool useNow);

    std::uint16_t getCommsAccessLevel();
    std::uint16_t loggin(std::uint16_t code);
    std::uint16_t logout();
    bool verifySerialNumber();

    bool jumpToBootCode();
    bool setID(std::uint8_t id);
    bool sendLcdPlusCommand();
    bool sendLcdMinusCommand();
    bool sendTotalsUpdateCommand(std::span<const std::uint8_t> data);
    bool setModemPower(std::uint8_t value);
    bool readChannel(std::uint16_t channel, float* value);
    bool setState(std::uint8_t state);
    bool setCoilCurrent(std::uint8_t a, std::uint16_t b);
    bool readInputSignal(float* value);
    bool readPNFSignal(float* value);
    bool readECSignal(float* value);
    bool setAccessLevel(std::uint8_t level);
    bool ClearDataFlashLog(std::uint8_t logId);
    bool ClearAllDataFlashLogs();
    bool backupLogsToSdcard();
    bool sendSimpleCommand(std::uint8_t command);

    // ---- structures and file transfer ---------------------------------------------------------
    // The eight structures by id, each at its fixed size, zero until fetched.
    std::array<std::vector<std::uint8_t>, Structures::kCount> structures;
    std::vector<std::uint8_t>& structure(StructureId id) { return structures[Structures::index(id)]; }
    const std::vector<std::uint8_t>& structure(StructureId id) const
    {
        return structures[Structures::index(id)];
    }
    // The board's clock as the status structure last brought it, and how far it is from the PC's.
    TDateTime boardClock() const { return m_boardClock; }
    std::int32_t clockOffsetSeconds() const { return m_clockOffsetSeconds; }

    bool getStucture(std::uint8_t id);
    bool putStucture(std::uint8_t id);
    void loadStatusValues();
    bool getConfigFile(const QString& path);
    bool getCalFile(const QString& path);
    bool getBasicCalFile(const QString& path);
    bool getLogFile(const QByteArray& name, const QString& path, bool mode);
    bool getRTLogFile(const QByteArray& unused, const QString& path, bool mode, std::uint8_t logId,
                      const Q7Data::sTimestamp* first, const Q7Data::sTimestamp* last);
    bool GetDateTimeBounds(std::uint8_t logId, Q7Data::sTimestamp* first, Q7Data::sTimestamp* last);
    bool getLogFileIndex(const QString& path, std::uint8_t logId, bool flag);
    bool getFile(const QString& path);
    void abortFileTransfer() { m_files.stop(); }

    // The three texts the link shows (log index failures, a raised error) go through here.
    void setOperator(Operator* op) { m_operator = op; }

private:
    PortEvent m_onRxEvent;
    PortEvent m_onTxEvent;
    DebugEvent m_onPortDebugEvent;
    DownLoadEvent m_onDownLoadEvent;
    ConfigurePortHandler m_onConfigurePort;

    enum class Transport
    {
        Ascii,
        Rtu,
        None
    };
    std::uint8_t GetChar();
    void FlushOutBuffer();
    void FlushInBuffer();
    void DelayTicks(unsigned long milliseconds);
    // Lets received bytes in without blocking (between the bytes of a request).
    void ProcessCommunications();
    // Lets received bytes in until done() holds (true) or the clock reaches the deadline (false),
    // blocking in between until more bytes or another event arrive.
    bool waitForTraffic(std::int64_t deadline, const std::function<bool()>& done);
    // The OnRxChar handler: takes count bytes from the port.
    void rxInterruptTask(int count);
    // A Kalder frame the receive engine took: a reply ends a request's wait, a file block goes
    // to the transfer.
    void processKalderComms();
    void showFault(unsigned short line);
    void showError(const QString& text);
    void deviceLost(const QString& device, const QString& reason);

    bool modbusRequest(Transport transport, std::uint8_t function, std::span<const std::uint8_t> body,
                       RequestBuffer& buffer, std::uint16_t& length, std::uint16_t timeout,
                       bool pumpBetweenBytes);
    // Waits up to `timeout` seconds for the frame record to hold a reply.
    bool waitForReply(std::uint16_t timeout);
    bool kalderCommand(std::uint8_t command, std::span<const std::uint8_t> payload, std::uint16_t timeout,
                       RequestBuffer* reply = nullptr);
    bool readSignal(std::uint8_t command, float* value);
    template <typename Convert> bool typedRead(std::uint16_t address, std::uint16_t count, Convert convert);
    bool protocolRequest(std::uint8_t function, std::span<const std::uint8_t> body, RequestBuffer& buffer,
                         std::uint16_t& length, std::uint16_t timeout, Q7Data::ProtocolType protocol);
    std::uint16_t sendAccessCode(std::uint16_t code);
    bool getRecordFile(std::uint8_t command, const QString& path, StructureId id);

    Clock& m_clock;
    std::unique_ptr<TVaComm> m_comm;
    Q7FrameCodec m_codec;
    Q7ReceiveEngine m_receiver;
    Q7FileTransfer m_files;

    bool m_abortFlag = false;
    TDateTime m_boardClock;
    std::int32_t m_clockOffsetSeconds = 0;
    Operator* m_operator = nullptr;
    QString m_openError;
};
