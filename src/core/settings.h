#pragma once
// Every user setting, one field each, named by its key in the store. The
// member initialisers are the built-in defaults: the settings table
// (app/settings_table) lists the keys and encodings and reads its defaults
// from a default-constructed Settings, so there is one source of them.
#include <array>
#include <cstdint>
#include <string>

namespace selvane::core {

using Rect = std::array<std::int32_t, 4>;  // left, top, right, bottom

struct Settings {
    // F: doubles
    double Subcarrier = 1700.0;
    std::array<double, 10> QuickZoom{1, 1, 1, 1, 1, 1, 1, 1, 1, 1};  // QuickZoom1..10
    std::array<double, 10> QuickLat{};                             // QuickLat1..10
    std::array<double, 10> QuickLon{};                             // QuickLon1..10
    double MapLat = 0.0;
    double MapLon = 0.0;
    double Mapscale = 1.0;
    double baudscale = 1.0;

    // D: 32-bit integers
    std::int32_t ViewState = 0;
    std::int32_t FTPseconds = 0;
    std::int32_t SpectrumMax = 2000;
    std::int32_t SpectrumMin = 0;
    std::int32_t LabelColour = 0;
    std::int32_t LabelSize = 12;
    std::int32_t LabelBackground = 9;
    std::int32_t LabelOpaque = 0;
    std::int32_t NavArea = 1;
    std::int32_t MMSIFilter = 0;
    std::int32_t Soundcard = 4;
    std::int32_t DgpsBaud = 0;
    std::int32_t DgpsType = 0;
    std::int32_t UdpDestPort = 4530;
    std::int32_t UdpSourcePort = 4531;
    std::int32_t NavtexSerialPort = 1;
    std::int32_t NavtexSerialRate = 38400;
    std::array<std::int32_t, 50> ExcludeMMSI{};  // ExcludeMMSI(00)..(49)
    std::int32_t HFflag = 0;
    std::int32_t VHFflag = 1;
    std::int32_t NavtexFlag = 0;
    std::int32_t DgpsFlag = 0;
    std::int32_t HFinv = 0;
    std::int32_t PartialFlag = 1;
    std::int32_t ChecksumFlag = 1;
    std::int32_t DistressFlag = 1;
    std::int32_t Floating = 0;
    std::int32_t AlarmShellEnabled = 0;
    std::int32_t AlertShellEnabled = 0;
    std::int32_t logmessages = 1;
    std::int32_t lograwmessages = 0;
    std::int32_t AutoTune = 0;
    std::int32_t Strict = 0;
    std::int32_t Fmt102 = 1, Fmt103 = 1, Fmt112 = 1, Fmt114 = 1, Fmt116 = 1, Fmt120 = 1,
                 Fmt121 = 1, Fmt123 = 1;
    std::int32_t Cat100 = 1, Cat103 = 1, Cat108 = 1, Cat110 = 1, Cat112 = 1;
    std::int32_t EnableAlerts = 1;
    std::int32_t DgpsAfc = 0;
    std::int32_t UdpFlag = 0;
    std::int32_t Formal = 0;
    std::int32_t EnableNavtexSerial = 0;
    std::int32_t FirFlag = 0;
    std::int32_t HFmodem2 = 0;
    std::int32_t NmeaNavtexFreq = 2;
    std::int32_t AudioInputRate = 48000;
    std::int32_t SoftModem = 0;      // soft-decision MF/HF modem instead of the other two
    std::int32_t SoftDecisions = 0;  // DX and RX copies combined by their soft values
    std::int32_t DgpsSoftReceiver = 0;  // coherent DGPS receiver instead of the differential one

    // R: rectangles
    Rect FloatPlace{};
    Rect MainWndPlace{};

    // S: texts (at most 126 characters are read back from the store)
    std::string LogDirectory;  // the program's data directory, set at start
    std::string ChartDirectory;
    std::string ShipInfoDirectory;
    std::array<std::string, 50> AlertString{};  // AlertString00..49
    std::string AlertShellString = "blatalert.sh";
    std::string AlarmShellString = "blatalarm.sh";
    std::string FTPserver = "ftp.example.net";
    std::string FTPdirectory;
    std::string FTPusername = "username";
    std::string FTPpassword = "password";
    std::string FTPfile = "currentmessages.txt";
    std::string FTPimage = "currentchart.jpg";
    std::string Mapname;
    std::array<std::string, 10> Quick{};  // Quick1..10
    std::string NavMsgCodes;
    std::string NavStaCodes;
    std::string UdpDestIP = "127.0.0.1";
    std::string UdpSourceIdent = "Selvane 1";
    std::string ItuSearchAddress = "https://www.itu.int/mmsapp/ShipStation/list";
    // Outputs and inputs for other programs; each is off while empty.
    std::string NmeaDest;
    std::string JsonFile;
    std::string JsonUdpDest;
    std::string MqttUrl;
    std::string RtcmServer;
    std::string AudioInput;
};

}  // namespace selvane::core
