#pragma once
// The Spirit brick control as the window sees it: its identity and its dispatch IDs
// (from the control's own description, controls/spirit/SpiritIds.h, and the operation
// and event tables of common/) and TSpirit, the typed wrapper. Every method invokes one operation of the control and returns its result;
// a failed call throws (ole::EOleException with the control's description, or
// ole::EOleSysError with our text for the code).

#include "common/EventTable.h"
#include "common/OperationTable.h"
#include "controls/spirit/SpiritIds.h"
#include "ole/OleControl.h"

#include <QString>
#include <cstdint>
#include <functional>

extern const ole::Guid CLASS_Spirit;         // {F1018E83-A196-11CF-B6FA-80D8E6F30000}
extern const ole::Guid IID__DSpirit;         // {D6CD40C1-A522-11D0-9800-D3C9B35D2C47}
extern const ole::Guid DIID__DSpiritEvents;  // {D6CD40C2-A522-11D0-9800-D3C9B35D2C47}

namespace SpiritDispId {
// Properties
constexpr int ComPortNo = spirit::kComPortNo, LinkType = spirit::kLinkType, PBrick = spirit::kPBrick;
// Methods
#define DRAVIK_METHOD_ID(name, id, ...) constexpr int name = id;
DRAVIK_OPERATIONS(DRAVIK_METHOD_ID)
#undef DRAVIK_METHOD_ID
// Events (_DSpiritEvents)
#define DRAVIK_EVENT_ID(name, id) constexpr int On##name = id;
DRAVIK_EVENTS(DRAVIK_EVENT_ID)
#undef DRAVIK_EVENT_ID
constexpr int OndownloadStatus = OnDownloadStatus;  // the type library's spelling
} // namespace SpiritDispId

class TSpirit : public ole::TOleControl {
    Q_OBJECT

public:
    // Throws when the control cannot be created (class not registered, say).
    explicit TSpirit(QWidget* parent = nullptr);

    bool OpenLink();
    bool CloseLink();
    bool Probe37();
    bool Probe77();
    bool Probe79();
    bool EmergencyStop();
    std::int16_t TaskEnd();
    std::int16_t BatteryLevel();
    bool TaskStart(std::int16_t task);
    bool TaskStop(std::int16_t task);
    bool TaskBegin(std::int16_t task);
    bool SelectSlot(std::int16_t slot);
    bool MotorsOn(const QString& motorList);
    bool MotorsOff(const QString& motorList);
    bool MotorsForward(const QString& motorList);
    bool MotorsBackward(const QString& motorList);
    bool MotorsToggle(const QString& motorList);
    bool MotorsPower(const QString& motorList, std::int16_t source, std::int16_t value);
    bool SoundTone(std::int16_t frequency, std::int16_t duration);
    bool SoundSystem(std::int16_t sound);
    bool VariableSet(std::int16_t variable, std::int16_t source, std::int16_t value);
    bool Command32(std::int16_t first, std::int16_t second);
    bool SensorType(std::int16_t sensor, std::int16_t type);
    bool SensorMode(std::int16_t sensor, std::int16_t mode, std::int16_t slope);
    bool IfElse();
    bool IfEnd();
    bool LoopEnd();
    bool WhileEnd();
    bool IfBegin(std::int16_t source1, std::int16_t value1, std::int16_t relation, std::int16_t source2, std::int16_t value2);
    bool WhileBegin(std::int16_t source1, std::int16_t value1, std::int16_t relation, std::int16_t source2, std::int16_t value2);
    bool WaitFor(std::int16_t source, std::int16_t value);
    bool LoopBegin(std::int16_t source, std::int16_t count);

    // Link settings, kept in the control's persisted bytes.
    ole::TOleEnum ComPortNo();
    void SetComPortNo(ole::TOleEnum value);
    ole::TOleEnum LinkType();
    void SetLinkType(ole::TOleEnum value);
    ole::TOleEnum PBrick();
    void SetPBrick(ole::TOleEnum value);

    // Events; each also passes the sender. Unset ones are skipped.
    std::function<void(QObject* sender, std::int16_t number, std::int16_t value)> OnInputChange;
    std::function<void(QObject* sender, std::int16_t number, std::int16_t value)> OnVariableChange;
    std::function<void(QObject* sender, std::int16_t retransmitCount)> OnRetransmitInfo;
    std::function<void(QObject* sender, std::int16_t errorCode, std::int16_t downloadNo)> OnDownloadDone;
    std::function<void(QObject* sender, std::int32_t downloadTimeInMS)> OnDownloadTime;
    std::function<void(QObject* sender, std::int16_t number, QString& description)> OnAsyncronBrickError;
    std::function<void(QObject* sender, std::int32_t downloadSizeInBytes)> OnDownloadSize;
    std::function<void(QObject* sender, std::int32_t timeInDeciSeconds, std::int32_t sizeInBytes)> OnDownloadTimeAndSize;
    std::function<void(QObject* sender, std::int32_t timeInMS, std::int32_t sizeInBytes, std::int16_t taskNo)> OndownloadStatus;

protected:
    ole::Guid dispatchInterfaceId() const override;
    void eventFired(int eventId, const std::vector<ole::Variant>& args) override;

private:
    bool flagCall(int dispId, std::vector<ole::Variant> args = {});
    std::int16_t numberCall(int dispId);
};
