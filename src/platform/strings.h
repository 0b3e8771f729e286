#pragma once
// The string table of the system's messages, command strings and pane texts. Texts are
// UTF-8 in source; LoadStringCp932 gives the byte form that CString holds.
#include <string_view>
#include <vector>

#include "platform/cstring.h"
#include "platform/types.h"

// The UTF-8 text of an id; empty when the table has no such id.
std::string_view LoadStringId(UINT id);
BOOL HasStringId(UINT id);
// The same text in CP932; empty when the table has no such id.
CString LoadStringCp932(UINT id);
// Every id of the table, ascending.
std::vector<UINT> StringTableIds();

// Ids of the table's messages that the code shows by id.
inline constexpr UINT kMsgBadPath = 50000;
inline constexpr UINT kMsgMaxBelowMin = 50002;
inline constexpr UINT kMsgUnstable = 50011;
inline constexpr UINT kMsgNoMemory = 50012;
inline constexpr UINT kMsgCannotReadIcr = 50014;
inline constexpr UINT kMsgCannotRead = 50015;
inline constexpr UINT kMsgCannotSave = 50016;
inline constexpr UINT kMsgWriteProtected = 50017;
inline constexpr UINT kMsgCannotReadRvx = 50018;
inline constexpr UINT kMsgBadRvxHeader = 50019;
inline constexpr UINT kMsgCannotReadRaster = 50020;
inline constexpr UINT kMsgCannotReadVectors = 50021;
inline constexpr UINT kMsgMarginsTooWide = 50023;
inline constexpr UINT kMsgMarginsTooHigh = 50024;
inline constexpr UINT kMsgCornerFailed = 50025;
inline constexpr UINT kMsgRasterReadError = 50026;
inline constexpr UINT kMsgRasterWriteError = 50027;
inline constexpr UINT kMsgBadOutputFolder = 50028;
inline constexpr UINT kMsgUnsupportedRaster = 50029;
inline constexpr UINT kMsgNoVectorPoint = 50030;
inline constexpr UINT kMsgBadValue = 50031;
inline constexpr UINT kMsgTooManyLayers = 50032;
inline constexpr UINT kMsgLayerNameTooLong = 50033;
inline constexpr UINT kMsgLayerNameEmpty = 50034;
inline constexpr UINT kMsgBadFileName = 50035;
inline constexpr UINT kMsgBadExtension = 50036;
inline constexpr UINT kMsgCannotEnlargeWindow = 50200;
inline constexpr UINT kMsgSaveVectorsPrompt = 50201;
inline constexpr UINT kMsgSaveChangesPrompt = 50202;
inline constexpr UINT kStrSaveAsCaption = 50203;
inline constexpr UINT kMsgExistsReplace = 50204;
inline constexpr UINT kMsgSaveReadOnly = 50209;
inline constexpr UINT kMsgInUseElsewhere = 50210;
inline constexpr UINT kMsgAlreadyOpen = 50211;
inline constexpr UINT kMsgBackgroundNextStart = 50212;
inline constexpr UINT kMsgBackupPrompt = 50214;
inline constexpr UINT kMsgBackupDone = 50215;
inline constexpr UINT kMsgHeightsDiffer = 50216;
inline constexpr UINT kMsgReadAllPagesPrompt = 50219;
inline constexpr UINT kMsgKeepLayersPrompt = 50220;
// The conversion's progress window and what a run did (pane 0 of the status bar).
inline constexpr UINT kStrConvertTitle = 50901;
inline constexpr UINT kStrConvertLabel = 50902;
inline constexpr UINT kStrConvertStop = 50903;
inline constexpr UINT kStrConvertDone = 50904;      // elements, black pixels left
inline constexpr UINT kStrConvertStopped = 50905;
inline constexpr UINT kStrConvertNothing = 50906;
inline constexpr UINT kStrConvertFailed = 50907;    // elements, black pixels left
inline constexpr UINT kStrConvertRefused = 50908;   // elements the drawing would not take
// The batch output's progress window: its title and stop button are the conversion's.
inline constexpr UINT kStrBatchStarting = 50920;
inline constexpr UINT kStrBatchFile = 50921;        // file number, file count, file name
// The conversion output's own reports.
inline constexpr UINT kMsgOutputIsSource = 50930;    // path
inline constexpr UINT kMsgOutputNotReplaced = 50931; // path
inline constexpr UINT kMsgOutputLayerScratch = 50932; // layer name, scratch file or folder
inline constexpr UINT kStrOutputRasterLeft = 50933;  // black pixels left out
inline constexpr UINT kStrBatchFailed = 50934;       // source path, reason
inline constexpr UINT kStrBatchFailedUnknown = 50935;
// Why an editing or correction tool did nothing.
inline constexpr UINT kMsgCornerNoSharedEnd = 50940;
inline constexpr UINT kMsgCornerSameLine = 50941;
inline constexpr UINT kMsgCorrectionCornersInLine = 50942;
inline constexpr UINT kMsgCannotWarp = 50943;
// A save that could not put an old file back: the file, the name that holds its old content.
inline constexpr UINT kMsgOldFileKept = 50960;
// Words the user dictionary could not take: the dictionary, the reason, the words.
inline constexpr UINT kMsgWordsNotTaught = 50961;
// Why a file could not be written (WriteFailureReason).
inline constexpr UINT kStrNoSpace = 50962;
inline constexpr UINT kStrReadOnlyFileSystem = 50963;
inline constexpr UINT kStrNotPermitted = 50964;
inline constexpr UINT kStrNoFolder = 50965;
inline constexpr UINT kStrWriteError = 50966;
inline constexpr UINT kStrWriteErrorNumber = 50967;  // the system's error number
