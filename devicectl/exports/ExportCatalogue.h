/*
 * Keeps every function signature in one list and expands that list several times, each time with a
 * different macro in the place of X. One expansion here yields the C declarations and two more
 * yield arrays of names, whose sizes are then checked at compile time. RONDELINECTRL_EXPORTS joins
 * the bound and the unbound list, so the declarations and kExportNames cover both, while
 * kBoundExportNames takes the bound list alone. A name or signature edited in its entry therefore
 * changes in all expansions together. A macro passed as X has to accept exactly four arguments.
 */
#pragma once

// The device control library's exported functions, listed once for the library and for the
// job manager's binding. Each entry is X(result, name, (parameters), (argument names)).
//
// Linux forms of the interface:
// - texts in are UTF-8, owned by the caller; texts out go into a caller buffer with its
//   capacity in bytes (the terminating zero included); the library never writes past it and
//   always terminates what it writes when the capacity is at least 1;
// - contexts (handed back unchanged in every callback) and data-tree nodes are uintptr_t;
// - callback records pass by value (two machine words each, CallbackRecord.h);
// - every unit function takes the device index (0 to 4) first, every burner function the
//   burner index (0 to 3) second; an index out of range gives the failure result and touches
//   nothing;
// - no C++ exception leaves an export.
//
// The job manager binds every name of RONDELINECTRL_BOUND_EXPORTS, in this order;
// dllSetExtTrackInfo is exported but never bound.

#include <stdint.h>

#include <iterator>

#include "devicectl/exports/CallbackRecord.h"

// Keeps a symbol in the shared library's dynamic symbol table even when the build hides symbols by
// default, as -fvisibility=hidden does; this is the GCC and Clang spelling. The list that follows
// is one single macro, so each of its lines except the last has to end in a backslash with nothing
// after it. A // comment placed between the entries would swallow all the entries after it,
// because the preprocessor joins continued lines before it removes comments. A line without its
// backslash ends the list there and leaves the remaining entries as stray code.
#define RONDELINECTRL_API __attribute__((visibility("default")))

// clang-format off
#define RONDELINECTRL_BOUND_EXPORTS(X) \
    X(void, dllGetDLLVersion, (char* productName, uint32_t productNameCapacity, char* legalNotice, uint32_t legalNoticeCapacity, int32_t* major, int32_t* minor, int32_t* release, int32_t* build), (productName, productNameCapacity, legalNotice, legalNoticeCapacity, major, minor, release, build)) \
    X(int32_t, dllLoadStart, (int32_t device), (device)) \
    X(int32_t, dllEjectStart, (int32_t device), (device)) \
    X(uint32_t, dllTrayFinish, (int32_t device), (device)) \
    X(void, dllAction, (int32_t device, uintptr_t context, uint32_t action, RobotCallbackRecord robot), (device, context, action, robot)) \
    X(void, dllWait, (int32_t device, uintptr_t context, RobotCallbackRecord robot), (device, context, robot)) \
    X(uint32_t, dllGetLastRetVal, (int32_t device), (device)) \
    X(uint32_t, dllGetLastError, (int32_t device, char* text, uint32_t textCapacity), (device, text, textCapacity)) \
    X(int32_t, dllNeedAlign, (int32_t device), (device)) \
    X(int32_t, dllCheckPrinterNozzels, (int32_t device), (device)) \
    X(int32_t, dllChangeInkCartridges, (int32_t device, int32_t next), (device, next)) \
    X(uint32_t, dllChangeInkManual, (int32_t device, uintptr_t context, RobotCallbackRecord robot), (device, context, robot)) \
    X(uint32_t, dllOpenInk, (int32_t device), (device)) \
    X(int32_t, dllSetPrinterAlignment, (int32_t device, uint32_t align1, uint32_t align2, uint32_t align3, uint32_t align4, uint32_t cartridgeBits), (device, align1, align2, align3, align4, cartridgeBits)) \
    X(int32_t, dllClosePrinterAlignment, (int32_t device), (device)) \
    X(int32_t, dllCloseProperties, (int32_t device), (device)) \
    X(void, dllClosePrinterWarning, (int32_t device), (device)) \
    X(int32_t, dllGetFirstPrinter, (uintptr_t context, int32_t systemWide, RobotCallbackRecord startup, DiscCallbackRecord disc), (context, systemWide, startup, disc)) \
    X(int32_t, dllGetNextPrinter, (char* printerName, uint32_t printerNameCapacity, int32_t* driveType, uintptr_t context, RobotCallbackRecord robot), (printerName, printerNameCapacity, driveType, context, robot)) \
    X(uint32_t, dllGetJobStatus, (int32_t device, int32_t jobId), (device, jobId)) \
    X(int32_t, dllPrintPRNFile, (int32_t device, const char* file), (device, file)) \
    X(uint32_t, dllReConnect, (int32_t device), (device)) \
    X(uint32_t, dllGetStatus, (int32_t device, uintptr_t context, RobotCallbackRecord robot), (device, context, robot)) \
    X(int32_t, dllIsAudioFileSupported, (int32_t device, const char* file), (device, file)) \
    X(int32_t, dllGetAudioFileSize, (int32_t device, const char* file, uint32_t* sizeBytes), (device, file, sizeBytes)) \
    X(void, dllProcessAudioFile, (int32_t device, uintptr_t context, const char* file, int32_t converterType, RobotCallbackRecord robot), (device, context, file, converterType, robot)) \
    X(uint32_t, dllGetDeviceInfo, (int32_t device, char* text, uint32_t textCapacity), (device, text, textCapacity)) \
    X(int32_t, dllGetInkLevels, (int32_t device, char* colourModel, uint32_t colourModelCapacity, char* blackModel, uint32_t blackModelCapacity, double* cyanPercent, double* magentaPercent, double* yellowPercent, double* blackPercent), (device, colourModel, colourModelCapacity, blackModel, blackModelCapacity, cyanPercent, magentaPercent, yellowPercent, blackPercent)) \
    X(int32_t, dllCheckInk, (int32_t device), (device)) \
    X(int32_t, dllClearInk, (int32_t device), (device)) \
    X(int32_t, dllPark, (int32_t device, uintptr_t context, RobotCallbackRecord robot), (device, context, robot)) \
    X(uint32_t, dllEnableBuzzer, (int32_t device, int32_t state), (device, state)) \
    X(uint32_t, dllGetBurnerStatus, (int32_t device, int32_t burner), (device, burner)) \
    X(void, dllSetTrackInfo, (int32_t device, int32_t burner, const char* file, const char* cdTextArtist, const char* cdTextTitle, int32_t track, int32_t mode, int32_t session, uint32_t sizeLow, uint32_t sizeHigh), (device, burner, file, cdTextArtist, cdTextTitle, track, mode, session, sizeLow, sizeHigh)) \
    X(uint32_t, dllGetDiscLastRetVal, (int32_t device, int32_t burner), (device, burner)) \
    X(void, dllEnableAIN, (int32_t device, int32_t burner), (device, burner)) \
    X(void, dllDisableAIN, (int32_t device, int32_t burner), (device, burner)) \
    X(int32_t, dllGetCurrentAIN, (int32_t device, int32_t burner), (device, burner)) \
    X(void, dllGetDiscInfo, (int32_t device, int32_t burner, int32_t* hasData, uint32_t* volumeSerial, char* driveLetter, uint32_t driveLetterCapacity, char* volumeLabel, uint32_t volumeLabelCapacity, uint64_t* discBytes, char* timeStamp, uint32_t timeStampCapacity, char* cdTextArtist, uint32_t cdTextArtistCapacity, char* cdTextTitle, uint32_t cdTextTitleCapacity, int32_t* trackCount), (device, burner, hasData, volumeSerial, driveLetter, driveLetterCapacity, volumeLabel, volumeLabelCapacity, discBytes, timeStamp, timeStampCapacity, cdTextArtist, cdTextArtistCapacity, cdTextTitle, cdTextTitleCapacity, trackCount)) \
    X(void, dllGetTrackInfo, (int32_t device, int32_t burner, char* file, uint32_t fileCapacity, char* second, uint32_t secondCapacity, char* third, uint32_t thirdCapacity, int32_t track, int32_t* mode, int32_t* session, uint64_t* sizeBytes), (device, burner, file, fileCapacity, second, secondCapacity, third, thirdCapacity, track, mode, session, sizeBytes)) \
    X(int32_t, dllCreateBurner, (int32_t device, int32_t burner, uint32_t bufferSize), (device, burner, bufferSize)) \
    X(uint32_t, dllSetDriveSpeeds, (int32_t device, int32_t burner, uint32_t cdRead, uint32_t cdWrite, uint32_t audioRead, uint32_t audioWrite, uint32_t dvdRead, uint32_t dvdWrite), (device, burner, cdRead, cdWrite, audioRead, audioWrite, dvdRead, dvdWrite)) \
    X(void, dllLoadBurner, (int32_t device, int32_t burner, uintptr_t context, DiscCallbackRecord disc), (device, burner, context, disc)) \
    X(void, dllEjectBurner, (int32_t device, int32_t burner, uintptr_t context, DiscCallbackRecord disc), (device, burner, context, disc)) \
    X(int32_t, dllGetInsertedDiscType, (int32_t device, int32_t burner), (device, burner)) \
    X(void, dllGrabDisc, (int32_t device, int32_t burner, uintptr_t context, const char* ripFolder, int32_t safeReadingFixed, DiscCallbackRecord disc), (device, burner, context, ripFolder, safeReadingFixed, disc)) \
    X(void, dllGrabTracks, (int32_t device, int32_t burner, uintptr_t context, const char* ripFolder, int32_t safeReadingFixed, DiscCallbackRecord disc), (device, burner, context, ripFolder, safeReadingFixed, disc)) \
    X(void, dllStreaming, (int32_t device, int32_t burner, uintptr_t context, const char* path, int32_t verifyAfter, int32_t checkCapacity, int32_t safeReadingFixed, DiscCallbackRecord disc), (device, burner, context, path, verifyAfter, checkCapacity, safeReadingFixed, disc)) \
    X(void, dllSessionAtOnce, (int32_t device, int32_t burner, uintptr_t context, int32_t ejectAfter, const char* imagePath, int32_t testWrite, int32_t checkFlag, int32_t flag1, int32_t flag2, int32_t safeReadingFixed, DiscCallbackRecord disc), (device, burner, context, ejectAfter, imagePath, testWrite, checkFlag, flag1, flag2, safeReadingFixed, disc)) \
    X(void, dllBurnFromFile, (int32_t device, int32_t burner, uintptr_t context, int32_t ejectAfter, int32_t testWrite, int32_t leaveOpen, int32_t verifyAfter, int32_t verifyOnly, int32_t checkCapacity, int32_t discAtOnce, int32_t safeReadingFixed, DiscCallbackRecord disc), (device, burner, context, ejectAfter, testWrite, leaveOpen, verifyAfter, verifyOnly, checkCapacity, discAtOnce, safeReadingFixed, disc)) \
    X(void, dllBurnFromTree, (int32_t device, int32_t burner, uintptr_t context, int32_t ejectAfter, int32_t treeValue1, int32_t treeValue2, int32_t treeFlag, int32_t xaFlag, int32_t testWrite, int32_t leaveOpen, int32_t verifyAfter, int32_t verifyOnly, int32_t discAtOnce, int32_t safeReadingFixed, DiscCallbackRecord disc), (device, burner, context, ejectAfter, treeValue1, treeValue2, treeFlag, xaFlag, testWrite, leaveOpen, verifyAfter, verifyOnly, discAtOnce, safeReadingFixed, disc)) \
    X(void, dllBurnMixed, (int32_t device, int32_t burner, uintptr_t context, int32_t ejectAfter, int32_t treeValue1, int32_t treeValue2, int32_t treeFlag, int32_t testWrite, int32_t verifyAfter, int32_t verifyOnly, int32_t checkCapacity, int32_t discAtOnce, int32_t safeReadingFixed, DiscCallbackRecord disc), (device, burner, context, ejectAfter, treeValue1, treeValue2, treeFlag, testWrite, verifyAfter, verifyOnly, checkCapacity, discAtOnce, safeReadingFixed, disc)) \
    X(int32_t, dllGetSettings, (int32_t device, uint8_t* y1Offset, uint8_t* y2Offset, uint8_t* y3Offset, uint8_t* printOffset, uint8_t* discOffset, uint8_t* pickOffset, uint8_t* printDetectMode, uint32_t* value16), (device, y1Offset, y2Offset, y3Offset, printOffset, discOffset, pickOffset, printDetectMode, value16)) \
    X(int32_t, dllSetSettings, (int32_t device, uint32_t y1Offset, uint32_t y2Offset, uint32_t y3Offset, uint32_t printOffset, uint32_t discOffset, uint32_t pickOffset, uint32_t printDetectMode, uint32_t value16), (device, y1Offset, y2Offset, y3Offset, printOffset, discOffset, pickOffset, printDetectMode, value16)) \
    X(int32_t, dllTestCDDetect, (int32_t device), (device)) \
    X(uint32_t, dllCancelBurnGrab, (int32_t device, int32_t burner), (device, burner)) \
    X(int32_t, dllGetFirstDrive, (), ()) \
    X(int32_t, dllGetNextDrive, (char* driveName, uint32_t driveNameCapacity), (driveName, driveNameCapacity)) \
    X(uint32_t, dllCreateExtDrive, (int32_t driveEntry, uint32_t bufferSize), (driveEntry, bufferSize)) \
    X(void, dllEjectExtBurner, (uintptr_t context, DiscCallbackRecord disc), (context, disc)) \
    X(void, dllLoadExtBurner, (uintptr_t context, DiscCallbackRecord disc), (context, disc)) \
    X(void, dllGrabExtTracks, (uintptr_t context, const char* ripFolder, int32_t safeReadingFixed, DiscCallbackRecord disc), (context, ripFolder, safeReadingFixed, disc)) \
    X(uint32_t, dllSetExtDriveSpeeds, (uint32_t cdRead, uint32_t cdWrite, uint32_t audioRead, uint32_t audioWrite, uint32_t dvdRead, uint32_t dvdWrite), (cdRead, cdWrite, audioRead, audioWrite, dvdRead, dvdWrite)) \
    X(int32_t, dllGetExtInsertedDiscType, (), ()) \
    X(uint32_t, dllGetExtBurnerStatus, (), ()) \
    X(void, dllGetExtDiscInfo, (int32_t* hasData, uint32_t* volumeSerial, char* driveLetter, uint32_t driveLetterCapacity, char* volumeLabel, uint32_t volumeLabelCapacity, uint64_t* discBytes, char* timeStamp, uint32_t timeStampCapacity, char* cdTextArtist, uint32_t cdTextArtistCapacity, char* cdTextTitle, uint32_t cdTextTitleCapacity, int32_t* trackCount), (hasData, volumeSerial, driveLetter, driveLetterCapacity, volumeLabel, volumeLabelCapacity, discBytes, timeStamp, timeStampCapacity, cdTextArtist, cdTextArtistCapacity, cdTextTitle, cdTextTitleCapacity, trackCount)) \
    X(void, dllGetExtTrackInfo, (char* file, uint32_t fileCapacity, char* second, uint32_t secondCapacity, char* third, uint32_t thirdCapacity, int32_t track, int32_t* mode, int32_t* session, uint64_t* sizeBytes), (file, fileCapacity, second, secondCapacity, third, thirdCapacity, track, mode, session, sizeBytes)) \
    X(void, dllExtBurnMixed, (uintptr_t context, int32_t ejectAfter, int32_t treeValue1, int32_t treeValue2, int32_t treeFlag, int32_t testWrite, int32_t verifyAfter, int32_t verifyOnly, int32_t checkCapacity, int32_t discAtOnce, int32_t safeReadingFixed, DiscCallbackRecord disc), (context, ejectAfter, treeValue1, treeValue2, treeFlag, testWrite, verifyAfter, verifyOnly, checkCapacity, discAtOnce, safeReadingFixed, disc)) \
    X(void, dllExtBurnFromFile, (uintptr_t context, int32_t ejectAfter, int32_t testWrite, int32_t leaveOpen, int32_t verifyAfter, int32_t verifyOnly, int32_t checkCapacity, int32_t discAtOnce, int32_t safeReadingFixed, DiscCallbackRecord disc), (context, ejectAfter, testWrite, leaveOpen, verifyAfter, verifyOnly, checkCapacity, discAtOnce, safeReadingFixed, disc)) \
    X(void, dllExtBurnFromTree, (uintptr_t context, int32_t ejectAfter, int32_t treeValue1, int32_t treeValue2, int32_t treeFlag, int32_t xaFlag, int32_t testWrite, int32_t leaveOpen, int32_t verifyAfter, int32_t verifyOnly, int32_t discAtOnce, int32_t safeReadingFixed, DiscCallbackRecord disc), (context, ejectAfter, treeValue1, treeValue2, treeFlag, xaFlag, testWrite, leaveOpen, verifyAfter, verifyOnly, discAtOnce, safeReadingFixed, disc)) \
    X(uint32_t, dllCancelExtBurnGrab, (), ()) \
    X(uint32_t, dllGetExtDiscLastRetVal, (), ()) \
    X(int32_t, dllTreeAdd, (int32_t device, int32_t burner, const char* sourcePath, const char* nameOnDisc, uintptr_t parentNode, uintptr_t* newNode), (device, burner, sourcePath, nameOnDisc, parentNode, newNode)) \
    X(int32_t, dllTreeBuildImage, (int32_t device, int32_t burner, const char* volumeLabel, const char* second, const char* third, uint32_t startAddress), (device, burner, volumeLabel, second, third, startAddress)) \
    X(uint32_t, dllPrintOnly, (int32_t device, uintptr_t context, int32_t quantity, int32_t continuous, int32_t kiosk, RobotCallbackRecord robot, DiscCallbackRecord disc), (device, context, quantity, continuous, kiosk, robot, disc)) \
    X(uint32_t, dllBurnOnly, (int32_t device, uintptr_t context, uint32_t bufferSize, int32_t mode, int32_t quantity, int32_t continuous, int32_t testWrite, int32_t finalize, int32_t verifyAfter, int32_t verifyOnly, int32_t checkCapacity, int32_t isoLevel2, int32_t joliet, int32_t cdromXa, int32_t subchannelRepair, int32_t kiosk, int32_t ejectBadDiscs, int32_t safeGrabbing, RobotCallbackRecord robot, DiscCallbackRecord disc), (device, context, bufferSize, mode, quantity, continuous, testWrite, finalize, verifyAfter, verifyOnly, checkCapacity, isoLevel2, joliet, cdromXa, subchannelRepair, kiosk, ejectBadDiscs, safeGrabbing, robot, disc)) \
    X(uint32_t, dllBurnAndPrint, (int32_t device, uintptr_t context, uint32_t bufferSize, int32_t mode, int32_t quantity, int32_t continuous, int32_t testWrite, int32_t finalize, int32_t verifyAfter, int32_t verifyOnly, int32_t checkCapacity, int32_t isoLevel2, int32_t joliet, int32_t cdromXa, int32_t subchannelRepair, int32_t kiosk, int32_t ejectBadDiscs, int32_t safeGrabbing, RobotCallbackRecord robot, DiscCallbackRecord disc), (device, context, bufferSize, mode, quantity, continuous, testWrite, finalize, verifyAfter, verifyOnly, checkCapacity, isoLevel2, joliet, cdromXa, subchannelRepair, kiosk, ejectBadDiscs, safeGrabbing, robot, disc)) \
    X(uint32_t, dllDVDVideoBurnOnly, (int32_t device, uintptr_t context, uint32_t bufferSize, const char* videoFolder, const char* volumeLabel, const char* publisher, const char* application, int32_t quantity, int32_t continuous, int32_t testWrite, int32_t finalize, int32_t verifyAfter, int32_t verifyOnly, int32_t checkCapacity, int32_t cdromXa, int32_t kiosk, int32_t ejectBadDiscs, int32_t safeGrabbing, RobotCallbackRecord robot, DiscCallbackRecord disc), (device, context, bufferSize, videoFolder, volumeLabel, publisher, application, quantity, continuous, testWrite, finalize, verifyAfter, verifyOnly, checkCapacity, cdromXa, kiosk, ejectBadDiscs, safeGrabbing, robot, disc)) \
    X(uint32_t, dllDVDVideoBurnAndPrint, (int32_t device, uintptr_t context, uint32_t bufferSize, const char* videoFolder, const char* volumeLabel, const char* publisher, const char* application, int32_t quantity, int32_t continuous, int32_t testWrite, int32_t finalize, int32_t verifyAfter, int32_t verifyOnly, int32_t checkCapacity, int32_t cdromXa, int32_t kiosk, int32_t ejectBadDiscs, int32_t safeGrabbing, RobotCallbackRecord robot, DiscCallbackRecord disc), (device, context, bufferSize, videoFolder, volumeLabel, publisher, application, quantity, continuous, testWrite, finalize, verifyAfter, verifyOnly, checkCapacity, cdromXa, kiosk, ejectBadDiscs, safeGrabbing, robot, disc)) \
    X(uint32_t, dllRipDisc, (int32_t device, uintptr_t context, uint32_t bufferSize, int32_t quantity, int32_t continuous, int32_t ripMode, const char* imageFolder, int32_t kiosk, int32_t safeGrabbing, RobotCallbackRecord robot, DiscCallbackRecord disc), (device, context, bufferSize, quantity, continuous, ripMode, imageFolder, kiosk, safeGrabbing, robot, disc)) \
    X(uint32_t, dllStreamDisc, (int32_t device, uintptr_t context, uint32_t bufferSize, int32_t quantity, int32_t continuous, const char* path, int32_t verifyAfter, int32_t checkCapacity, int32_t kiosk, int32_t ejectBadDiscs, int32_t safeGrabbing, RobotCallbackRecord robot, DiscCallbackRecord disc), (device, context, bufferSize, quantity, continuous, path, verifyAfter, checkCapacity, kiosk, ejectBadDiscs, safeGrabbing, robot, disc)) \
    X(uint32_t, dllAutoInsert, (int32_t device, uintptr_t context, int32_t quantity, int32_t continuous, int32_t kiosk, int32_t ejectBadDiscs, RobotCallbackRecord robot, DiscCallbackRecord disc), (device, context, quantity, continuous, kiosk, ejectBadDiscs, robot, disc)) \
    X(uint32_t, dllAutoInsertAndPrint, (int32_t device, uintptr_t context, int32_t quantity, int32_t continuous, int32_t kiosk, int32_t ejectBadDiscs, RobotCallbackRecord robot, DiscCallbackRecord disc), (device, context, quantity, continuous, kiosk, ejectBadDiscs, robot, disc)) \
    X(uint32_t, dllTwinplate, (int32_t device, uintptr_t context, uint32_t bufferSize, int32_t sourceDrive, int32_t print, const char* imageFolder, int32_t quantity, int32_t continuous, int32_t testWrite, int32_t finalize, int32_t verifyAfter, int32_t verifyOnly, int32_t checkCapacity, int32_t isoLevel2, int32_t joliet, int32_t cdromXa, int32_t subchannelRepair, int32_t kiosk, int32_t ejectBadDiscs, int32_t safeGrabbing, RobotCallbackRecord robot, DiscCallbackRecord disc), (device, context, bufferSize, sourceDrive, print, imageFolder, quantity, continuous, testWrite, finalize, verifyAfter, verifyOnly, checkCapacity, isoLevel2, joliet, cdromXa, subchannelRepair, kiosk, ejectBadDiscs, safeGrabbing, robot, disc)) \
    X(uint32_t, dllResetMachine, (int32_t device, uintptr_t context, int32_t closeTray, RobotCallbackRecord robot, DiscCallbackRecord disc), (device, context, closeTray, robot, disc)) \
    X(uint32_t, dllCancelPrint, (int32_t device, uintptr_t context, RobotCallbackRecord robot), (device, context, robot)) \
    X(int32_t, dllCheckPrint, (int32_t device), (device)) \
    X(int32_t, dllSendPrint, (int32_t device, const char* printerName, const char* file), (device, printerName, file)) \
    X(uint32_t, dllIdle, (int32_t device, uintptr_t context, RobotCallbackRecord robot), (device, context, robot)) \
    X(int32_t, dllCalibrate, (int32_t device, uintptr_t context, RobotCallbackRecord robot, DiscCallbackRecord disc), (device, context, robot, disc)) \
    X(int32_t, dllCalibrateMedia, (int32_t device, uintptr_t context, RobotCallbackRecord robot), (device, context, robot)) \
    X(int32_t, dllPrintSent, (int32_t device, int32_t jobId), (device, jobId)) \
    X(uint32_t, dllUpdateFirmware, (int32_t device, RobotCallbackRecord robot), (device, robot)) \
    X(int32_t, dllGetDriveCount, (int32_t device), (device))

// A list of its own keeps this entry declared, exported and present in kExportNames while it stays
// out of kBoundExportNames. Moving it to the bound list would leave the total at 95 but raise the
// bound count from 94 to 95, so the second size check below would have to change with it. Its
// parameters match those of dllSetTrackInfo one for one, device and burner included, whereas the
// bound functions with Ext in their names take neither index. The size goes in as two 32-bit
// values here, while dllGetTrackInfo and dllGetExtTrackInfo give it back as one uint64_t.
#define RONDELINECTRL_UNBOUND_EXPORTS(X) \
    X(void, dllSetExtTrackInfo, (int32_t device, int32_t burner, const char* file, const char* cdTextArtist, const char* cdTextTitle, int32_t track, int32_t mode, int32_t session, uint32_t sizeLow, uint32_t sizeHigh), (device, burner, file, cdTextArtist, cdTextTitle, track, mode, session, sizeLow, sizeHigh))
// clang-format on

// Every export of the catalogue.
#define RONDELINECTRL_EXPORTS(X) RONDELINECTRL_BOUND_EXPORTS(X) RONDELINECTRL_UNBOUND_EXPORTS(X)

// Puts the parts of an entry side by side: X(int32_t, dllLoadStart, (int32_t device), (device))
// becomes int32_t dllLoadStart (int32_t device) noexcept; with the visibility attribute in front.
// The parentheses around the parameters keep their commas inside one macro argument, and an empty
// list is still written as (), as for dllGetFirstDrive. The args part is not used here; it suits
// an expansion that forwards a call without the types. With noexcept, an exception that escapes an
// export ends the process through std::terminate, so each body has to catch its own, and each
// definition has to repeat noexcept to match this declaration.
#define RONDELINECTRL_DECLARE_EXPORT(result, name, params, args) \
    RONDELINECTRL_API result name params noexcept;
extern "C" {
// C linkage gives each function its plain, unmangled name as its symbol, so the strings in
// kExportNames are the very names a lookup such as dlsym needs. It also rules out overloads: two
// entries with one name and different parameters do not compile. Two identical entries would only
// redeclare the same function, which is legal, so that case is left to the checks on the name
// arrays. The symbol carries no parameter types, so a caller built against an older signature
// still finds the name but passes the wrong arguments; after a signature changes, both sides have
// to be rebuilt.
RONDELINECTRL_EXPORTS(RONDELINECTRL_DECLARE_EXPORT)
}
#undef RONDELINECTRL_DECLARE_EXPORT

namespace rondelinectrl {

// Turns the second part of an entry into a string literal and drops the other three, so the
// dllLoadStart entry becomes "dllLoadStart", with its comma. That comma separates the array
// elements, and the one left after the last entry is allowed in an initialiser list. The #
// operator takes the name as it is written, without expanding it as a macro, so the string matches
// the entry's spelling exactly.
#define RONDELINECTRL_NAME_OF(result, name, params, args) #name,
// Names of the catalogue, bound ones first, in binding order.
inline constexpr const char* kExportNames[] = {RONDELINECTRL_EXPORTS(RONDELINECTRL_NAME_OF)};
// Holds the same names as the start of kExportNames, because RONDELINECTRL_EXPORTS expands the
// bound list first. An index therefore means the same function in both arrays: 0 is
// dllGetDLLVersion and 93 is dllGetDriveCount, while kExportNames[94] is dllSetExtTrackInfo, which
// has no counterpart here. An entry inserted in the middle of the list moves all later names up by
// one, so code that pairs these names with a table by position has to be built from the same
// catalogue. As an inline variable the array can sit in a header without a duplicate definition at
// link time.
inline constexpr const char* kBoundExportNames[] = {RONDELINECTRL_BOUND_EXPORTS(RONDELINECTRL_NAME_OF)};
#undef RONDELINECTRL_NAME_OF

// The total is the 94 bound entries plus the one unbound. The check counts entries and does not
// compare them: if one entry were overwritten with a copy of another, the size would still be 95,
// and it is NamesAreUnique in LibraryAbi.cpp that stops the build then. Being in the header, the
// check runs in each source file that includes it, so a lost or added entry shows up on the
// caller's side as well as the library's.
static_assert(std::size(kExportNames) == 95, "the catalogue lists every export once");
// Checked apart from the total so that an entry moved between the two lists is noticed, since such
// a move leaves the total unchanged. A new bound export raises both figures, to 96 and 95, and a
// new unbound one raises only the total, to 96. The figures are written by hand so that a change
// to the interface has to be confirmed here.
static_assert(std::size(kBoundExportNames) == 94, "the job manager binds all names but one");

}  // namespace rondelinectrl
