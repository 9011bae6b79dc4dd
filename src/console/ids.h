// The console's numbers: its controls, its menu commands and its timers. They are the
// console's to know; the core takes named operations (onSoundRight, chooseKeyPort, ...) and
// never a number, so this is the one place a number is written down.
#pragma once

namespace sparkwheel::ids {

// --- controls of the console form ----------------------------------------------------------
inline constexpr int kClearButton = 1000;      // "Clear (Esc)"
inline constexpr int kQsoButton = 1001;        // "QSO (F6)"
inline constexpr int kSaveButton = 1002;       // "SAVE (F7)"
inline constexpr int kRxClearButton = 1003;    // "RX Clear "
inline constexpr int kTxClearButton = 1004;    // "TX Clear "
inline constexpr int kFirstMacroLabel = 1005;  // "macro1" ... "macro11": 1005 ... 1015
inline constexpr int kAutoCqLabel = 1016;      // "Auto CQ", the twelfth macro label
inline constexpr int kReceiveSpeedSlider = 1017;
inline constexpr int kTransmitSpeedSlider = 1018;
inline constexpr int kInputVolumeSlider = 1019;
inline constexpr int kAutoSpeedBox = 1020;
inline constexpr int kNr1Box = 1021;
inline constexpr int kNr2Box = 1022;
inline constexpr int kQrmBox = 1023;
inline constexpr int kTxEditBox = 1024;  // "TX Edit (F9)"
inline constexpr int kReceiveSpeedLabel = 1025;
inline constexpr int kTransmitSpeedLabel = 1026;
inline constexpr int kPortLabel = 1027;
inline constexpr int kToneAutoBox = 1028;
inline constexpr int kHisCallEdit = 1029;
inline constexpr int kHisNameEdit = 1030;
inline constexpr int kHisQthEdit = 1031;
inline constexpr int kHisRstCombo = 1032;  // report sent
inline constexpr int kMyRstCombo = 1033;   // report received
inline constexpr int kGreetingCombo = 1034;
inline constexpr int kSoundDeviceCombo = 1035;
inline constexpr int kReceivePane = 1036;
inline constexpr int kTransmitPane = 1037;
inline constexpr int kLevelDisplay = 1038;
inline constexpr int kSpectrumDisplay = 1039;
inline constexpr int kLowScaleLabel = 1040;
inline constexpr int kHighScaleLabel = 1041;
inline constexpr int kThresholdLabel = 1042;
inline constexpr int kToneLabel = 1043;
inline constexpr int kTransferEdit = 1044;      // hidden: text copied out of the receive pane
inline constexpr int kRxEqualsTxButton = 1062;  // "RX=TX"
inline constexpr int kHisCallGroup = 1063;      // "HisCall (F1)"
inline constexpr int kThresholdAutoBox = 1065;
inline constexpr int kHisQthGroup = 1066;  // "HisQTH (F3)"

// --- menu commands ---------------------------------------------------------------------------
inline constexpr int kSoundRight = 32771;        // "Right side(R)"
inline constexpr int kSoundLeft = 32772;         // "LeftSide(L)"
inline constexpr int kSoundInputVolume = 32773;  // "Input Vol.(I)"
inline constexpr int kSoundReceiveAids = 32774;  // "Receive aids", ticked while on
inline constexpr int kOption = 32776;            // "Option(&P)"
inline constexpr int kCom1 = 32777;              // "COM1" ... "COM8": 32777 ... 32784
inline constexpr int kCom8 = 32784;
inline constexpr int kKyrolink = 32785;  // "KYROLINK"
inline constexpr int kKeyLineRts = 32786;
inline constexpr int kKeyLineDtr = 32787;
inline constexpr int kCom9 = 32795;  // "COM9" ... "COM15": 32795 ... 32801
inline constexpr int kCom15 = 32801;
inline constexpr int kHelpReadme = 32808;  // "Readme(R)"
inline constexpr int kHelpManual = 32809;  // "Instruction Manual(H)"
inline constexpr int kFileNew = 57600;
inline constexpr int kFileOpen = 57601;
inline constexpr int kFileSave = 57603;
inline constexpr int kFileSaveAs = 57604;
inline constexpr int kFilePrint = 57607;
inline constexpr int kFirstRecentFile = 57616;  // up to four: 57616 ... 57619
inline constexpr int kEditCopy = 57634;
inline constexpr int kEditCut = 57635;
inline constexpr int kEditPaste = 57637;
inline constexpr int kEditUndo = 57643;
inline constexpr int kAppAbout = 57664;
inline constexpr int kAppExit = 57665;

// --- timers ----------------------------------------------------------------------------------
inline constexpr int kLogger32Timer = 1;  // the console's window timer id 1

}  // namespace sparkwheel::ids
