/*
 * Supplies one shared number space of command ids as inline compile-time constants, which can
 * serve as case labels and keep a single definition across sources. Every id lies above 32767 and
 * below 65536: it fits an unsigned 16-bit field, but a signed one would turn 33010 into -32526.
 * The compiler accepts two constants with the same value, so a new id has to be checked against
 * the whole list, not only its own section, because the sections do not follow numeric order.
 * First and Last pairs bound ranges of tools, so a tool's number decides whether it falls inside.
 */
#pragma once
// Every command id of the program, named once. The numbers are what menus, toolbars,
// accelerators, context menus, the tool factory, undo records and stored toolbar layouts
// exchange, so they never change; code names a command only through these constants.
// What each command shows and does is its row in the command registry (`CommandTable()`,
// view/frame.h).
#include "platform/types.h"

// ---- keys of the view, and notifications ------------------------------------------------
inline constexpr int kCmdScrollUp = 33010;
inline constexpr int kCmdScrollDown = 33011;
inline constexpr int kCmdScrollLeft = 33012;
inline constexpr int kCmdScrollRight = 33013;
// The Ctrl keys run left, right, up, down while the scroll keys run up, down, left, right, so
// adding 10 does not pair them: kCmdScrollUp + 10 is 33020, which is kCmdCtrlLeft.
inline constexpr int kCmdCtrlLeft = 33020;
inline constexpr int kCmdCtrlRight = 33021;
inline constexpr int kCmdCtrlUp = 33022;
inline constexpr int kCmdCtrlDown = 33023;
inline constexpr int kCmdEnter = 33024;
// The command bar tells its owner that a field changed.
inline constexpr int kCmdBarChanged = 33025;
inline constexpr int kCmdDragPreview = 34003;  // Alt+Space
// A text box of the text dialogs tells its parent that the text or the size changed.
inline constexpr int kCmdTextChanged = 33100;
// Ends the temporary tool and resumes the main one.
inline constexpr int kCmdEndTemporary = 33101;

// ---- units and point kinds ---------------------------------------------------------------
inline constexpr int kCmdUnitMm = 33030;
// The five units are consecutive, so id minus kCmdUnitMm gives a zero-based position: 33033 -
// 33030 = 3 for inch. A further unit cannot go between them without renumbering.
inline constexpr int kCmdUnitCm = 33031;
inline constexpr int kCmdUnitM = 33032;
inline constexpr int kCmdUnitInch = 33033;
inline constexpr int kCmdUnitPixel = 33034;
// The main frame's point kinds (one bit each, from free point up).
inline constexpr int kCmdFramePointFree = 33040;
// Each frame id is 750 below the document's id for the same point kind, such as 33041 and 33791;
// the two sets are not interchangeable.
inline constexpr int kCmdFramePointExisting = 33041;
inline constexpr int kCmdFramePointIntersection = 33042;
inline constexpr int kCmdFramePointOnElement = 33043;

// ---- file ---------------------------------------------------------------------------------
inline constexpr int kCmdFileNew = 57600;
inline constexpr int kCmdFileOpen = 57601;
inline constexpr int kCmdFileClose = 57602;
inline constexpr int kCmdFileSave = 57603;
inline constexpr int kCmdFileSaveAs = 57604;
// 57605 is not used here; page setup has 33300 instead, so the file commands do not form one
// numeric block.
inline constexpr int kCmdPrintSetup = 57606;
inline constexpr int kCmdPrint = 57607;
inline constexpr int kCmdPrintDirect = 57608;
inline constexpr int kCmdPrintPreview = 57609;
inline constexpr int kCmdRecentFirst = 57616;  // eight entries, 57616 to 57623
// A count, not an id: entry i has the id kCmdRecentFirst + i for i from 0 to 7, and 57616 + 8 =
// 57624 is the first number past the list.
inline constexpr int kCmdRecentCount = 8;
// Lies between kCmdAbout (57664) and kCmdHelpContents (57666), so a numeric range over those two
// would include exit.
inline constexpr int kCmdAppExit = 57665;
inline constexpr int kCmdPageSetup = 33300;
inline constexpr int kCmdCloseAll = 33301;
inline constexpr int kCmdBackupSave = 33302;
inline constexpr int kCmdBackupRestore = 33303;
inline constexpr int kCmdNewScan = 33304;
inline constexpr int kCmdSelectScanner = 33305;
inline constexpr int kCmdOutputSingle = 33306;
inline constexpr int kCmdOutputBatch = 33307;
// The drawing-file manager's menu: 登録, 基本設定 and the hand-over to the CAD program.
inline constexpr int kCmdRegisterAttributes = 34007;
inline constexpr int kCmdLinkSettings = 34008;
inline constexpr int kCmdCadHandOver = 34009;

// ---- edit ---------------------------------------------------------------------------------
inline constexpr int kCmdUndo = 57643;
inline constexpr int kCmdRedo = 57644;
inline constexpr int kCmdCopy = 57634;
inline constexpr int kCmdCut = 57635;
inline constexpr int kCmdPaste = 57637;
inline constexpr int kCmdEndSelection = 33350;
inline constexpr int kCmdDelete = 33351;
// Sits inside the numbers of the selection copies below (33352 to 33359), between
// kCmdMirror2PointCopy and kCmdAlign2PointCopy, and has no move counterpart.
inline constexpr int kCmdArrayCopy = 33357;
inline constexpr int kCmdClipboardCopy = 33360;
inline constexpr int kCmdMoveSelection = 33362;
// The polyline edit tool's context menu.
inline constexpr int kCmdVertexMove = 33370;
// 33370 to 33390 are consecutive across the context menu, rotations, flips and object commands, so
// the menu has no free number next to it: its last id, 33375, is followed directly by
// kCmdRotateFree.
inline constexpr int kCmdVertexAdd = 33371;
inline constexpr int kCmdVertexDelete = 33372;
inline constexpr int kCmdPolylineOpen = 33373;
inline constexpr int kCmdPolylineClose = 33374;
inline constexpr int kCmdPolylineSplit = 33375;
inline constexpr int kCmdRotateFree = 33376;
inline constexpr int kCmdRotateFixed = 33377;
inline constexpr int kCmdRotateLeft = 33378;
inline constexpr int kCmdRotateRight = 33379;
inline constexpr int kCmdFlipVertical = 33380;
inline constexpr int kCmdFlipHorizontal = 33381;
// Each in-place flip is its plain flip plus 2: 33380 becomes 33382 and 33381 becomes 33383.
inline constexpr int kCmdFlipVerticalInPlace = 33382;
inline constexpr int kCmdFlipHorizontalInPlace = 33383;
inline constexpr int kCmdGroup = 33384;
inline constexpr int kCmdUngroup = 33385;
inline constexpr int kCmdRasterize = 33386;
inline constexpr int kCmdEdgeEdit = 33387;
inline constexpr int kCmdRasterErase = 33388;
inline constexpr int kCmdMoveResize = 33389;
inline constexpr int kCmdObjectPanel = 33390;
inline constexpr int kCmdImageRotate = 33420;
inline constexpr int kCmdRotateAll90 = 33421;
// The numbers do not follow the angle: 90 is 33421, 270 is 33423 and 180 is 33424, so the turn
// cannot be computed from the id.
inline constexpr int kCmdRotateAll270 = 33423;
inline constexpr int kCmdRotateAll180 = 33424;

// Copies and moves of the selection.
inline constexpr int kCmdScale2PointCopy = 33352;
inline constexpr int kCmdScaleFactorCopy = 33353;
inline constexpr int kCmdMirrorHorizontalCopy = 33354;
inline constexpr int kCmdMirrorVerticalCopy = 33355;
inline constexpr int kCmdMirror2PointCopy = 33356;
inline constexpr int kCmdAlign2PointCopy = 33358;
inline constexpr int kCmdBasePointCopy = 33359;
// Copy and move ids pair by offset, but not by one offset: from two-point scaling to two-point
// mirroring the move is the copy plus 11 (33352 to 33363), while alignment and base point add 10
// (33358 to 33368), because kCmdArrayCopy takes a number among the copies only.
inline constexpr int kCmdScale2PointMove = 33363;
inline constexpr int kCmdScaleFactorMove = 33364;
inline constexpr int kCmdMirrorHorizontalMove = 33365;
inline constexpr int kCmdMirrorVerticalMove = 33366;
inline constexpr int kCmdMirror2PointMove = 33367;
inline constexpr int kCmdAlign2PointMove = 33368;
inline constexpr int kCmdBasePointMove = 33369;

// ---- selection ----------------------------------------------------------------------------
inline constexpr int kCmdSelectFirst = 33450;  // the selection tools' range
// A request rather than a running id: the default selection runs as kCmdSelectObject (33457), so a
// test for the active tool has to compare with that.
inline constexpr int kCmdDefaultSelect = 33451;
inline constexpr int kCmdSelectCross = 33453;
inline constexpr int kCmdSelectRasterLine = 33454;
inline constexpr int kCmdSelectRasterArc = 33455;
inline constexpr int kCmdSelectRasterCircle = 33456;
// The object selection's own id, under which the default selection runs.
inline constexpr int kCmdSelectObject = 33457;
inline constexpr int kCmdSelectRect = 33458;
inline constexpr int kCmdSelectRectObjects = 33459;
inline constexpr int kCmdSelectPolygon = 33460;
inline constexpr int kCmdSelectPolygonObjects = 33461;
inline constexpr int kCmdSelectRectTexts = 33462;
inline constexpr int kCmdSelectTextsOnLine = 33463;
// Upper end of the range begun at kCmdSelectFirst. 33464 to 33478 are unassigned in this list;
// commands from 33480 on, such as kCmdSelectAll, lie outside the range although their names also
// begin with kCmdSelect.
inline constexpr int kCmdSelectLast = 33479;
inline constexpr int kCmdSelectVisibleRaster = 33480;
inline constexpr int kCmdSelectAll = 33481;
inline constexpr int kCmdEscape = 33482;
inline constexpr int kCmdDeselectAll = 33483;
inline constexpr int kCmdAddSelect = 33484;
inline constexpr int kCmdRemoveSelect = 33485;
inline constexpr int kCmdVectorSelectMode = 33486;
inline constexpr int kCmdRasterSelectMode = 33487;
inline constexpr int kCmdFilterSelect = 33488;
inline constexpr int kCmdSelectCut = 33489;
inline constexpr int kCmdSelectVectorize = 33490;
inline constexpr int kCmdFilterSettings = 33491;
inline constexpr int kCmdFilterSize = 33492;

// ---- drawing tools ------------------------------------------------------------------------
inline constexpr int kCmdDrawFirst = 33520;  // the drawing tools' range
inline constexpr int kCmdLine = 33521;
inline constexpr int kCmdLineContinuous = 33522;
inline constexpr int kCmdLinePointTangent = 33523;
inline constexpr int kCmdLine2Tangent = 33524;
inline constexpr int kCmdRectangle = 33525;
inline constexpr int kCmdRectangle2Side = 33526;
inline constexpr int kCmdPolygon = 33527;
inline constexpr int kCmdPolyline = 33528;
inline constexpr int kCmdParallelLines = 33529;
inline constexpr int kCmdCircleRadiusCenter = 33540;
inline constexpr int kCmdCircleCenterPoint = 33541;
inline constexpr int kCmdCircleCenterTangent = 33542;
inline constexpr int kCmdCircleRadius2Point = 33543;
inline constexpr int kCmdCircleRadius2Tangent = 33544;
inline constexpr int kCmdCircleRadiusTangentPoint = 33545;
inline constexpr int kCmdCircle2Point = 33546;
inline constexpr int kCmdCircle3Point = 33547;
inline constexpr int kCmdCircle2PointTangent = 33548;
inline constexpr int kCmdCircle2TangentPoint = 33549;
inline constexpr int kCmdCircle3Tangent = 33550;
// Arc and circle ids differ by 20 only as far as the three-point forms (33547 and 33567). After
// that the order changes: kCmdCircle3Tangent is 33550 but kCmdArc3Tangent is 33568, and the
// two-point tangent forms differ by 21, so the rest have to be mapped by name.
inline constexpr int kCmdArcRadiusCenter = 33560;
inline constexpr int kCmdArcCenterPoint = 33561;
inline constexpr int kCmdArcCenterTangent = 33562;
inline constexpr int kCmdArcRadius2Point = 33563;
inline constexpr int kCmdArcRadius2Tangent = 33564;
inline constexpr int kCmdArcRadiusTangentPoint = 33565;
inline constexpr int kCmdArc2Point = 33566;
inline constexpr int kCmdArc3Point = 33567;
inline constexpr int kCmdArc3Tangent = 33568;
inline constexpr int kCmdArc2PointTangent = 33569;
inline constexpr int kCmdArc2TangentPoint = 33570;
inline constexpr int kCmdArc2PointDir = 33571;
inline constexpr int kCmdEllipse3Point = 33580;
inline constexpr int kCmdEllipticArc3Point = 33581;
inline constexpr int kCmdDimHorizontal = 33590;
inline constexpr int kCmdDimVertical = 33591;
inline constexpr int kCmdDimAligned = 33592;
inline constexpr int kCmdDimDiameter = 33593;
inline constexpr int kCmdDimRadius = 33594;
inline constexpr int kCmdDimArcLength = 33595;
inline constexpr int kCmdDimAngle = 33596;
inline constexpr int kCmdDimLeader = 33597;
inline constexpr int kCmdDimBalloon = 33598;
// 33599 is skipped, so the dimension ids 33590 to 33601 are not consecutive.
inline constexpr int kCmdDimMarker = 33600;
inline constexpr int kCmdDimChamfer = 33601;
inline constexpr int kCmdText = 33610;
inline constexpr int kCmdHatching = 33611;
inline constexpr int kCmdOffset = 33612;
inline constexpr int kCmdDxfAdd = 33613;
// Upper end of the drawing range; 33614 to 33638 are unassigned in this list, so a new tool
// numbered there falls inside the range without moving its ends. Dimensions, text, hatching and
// kCmdDxfAdd are inside it too.
inline constexpr int kCmdDrawLast = 33639;

// ---- guidelines: single, fixed base and moving base -----------------------------------------
inline constexpr int kCmdGuideTool = 33660;  // the running id of a guideline tool
// The range starts one above kCmdGuideTool, so a test from first to last misses the running id,
// which needs its own comparison.
inline constexpr int kCmdGuideFirst = 33661;
inline constexpr int kCmdGuideHorizontal = 33662;
inline constexpr int kCmdGuideVertical = 33663;
inline constexpr int kCmdGuideCross = 33664;
inline constexpr int kCmdGuide2Point = 33665;
inline constexpr int kCmdGuideAngle = 33666;
inline constexpr int kCmdGuideParallel = 33667;
inline constexpr int kCmdGuideOrthogonal = 33668;
inline constexpr int kCmdGuidePointTangent = 33669;
inline constexpr int kCmdGuide2Tangent = 33670;
// The fixed-base form is the single form plus 9: kCmdGuideHorizontal 33662 becomes 33671, and
// kCmdGuide2Tangent 33670 becomes 33679.
inline constexpr int kCmdGuideHorizontalFixed = 33671;
inline constexpr int kCmdGuideVerticalFixed = 33672;
inline constexpr int kCmdGuideCrossFixed = 33673;
inline constexpr int kCmdGuide2PointFixed = 33674;
inline constexpr int kCmdGuideAngleFixed = 33675;
inline constexpr int kCmdGuideParallelFixed = 33676;
inline constexpr int kCmdGuideOrthogonalFixed = 33677;
inline constexpr int kCmdGuidePointTangentFixed = 33678;
inline constexpr int kCmdGuide2TangentFixed = 33679;
inline constexpr int kCmdGuideHorizontalMoving = 33680;
// 33681 is skipped, so from here the moving-base form is the single form plus 19 (33663 to 33682),
// while the horizontal one is plus 18 (33662 to 33680). Using 19 throughout would send horizontal
// to the unassigned 33681.
inline constexpr int kCmdGuideVerticalMoving = 33682;
inline constexpr int kCmdGuideCrossMoving = 33683;
inline constexpr int kCmdGuide2PointMoving = 33684;
inline constexpr int kCmdGuideAngleMoving = 33685;
inline constexpr int kCmdGuideParallelMoving = 33686;
inline constexpr int kCmdGuideOrthogonalMoving = 33687;
inline constexpr int kCmdGuidePointTangentMoving = 33688;
inline constexpr int kCmdGuide2TangentMoving = 33689;
inline constexpr int kCmdGuideLast = 33699;

// ---- measuring, conversion and vector editing ----------------------------------------------
inline constexpr int kCmdMeasureDistance = 33700;
inline constexpr int kCmdMeasureAngle = 33701;
inline constexpr int kCmdClearSelection = 33730;
inline constexpr int kCmdVectorizeSelection = 33732;
inline constexpr int kCmdVectorizeAll = 33733;
inline constexpr int kCmdScaling = 33734;
inline constexpr int kCmdInvert = 33735;
inline constexpr int kCmdHorizontalCorrect = 33737;
inline constexpr int kCmdVerticalCorrect = 33738;
inline constexpr int kCmdResizeAll = 33740;
// A separate id from kCmdVectorizeSelection (33732), so code that treats both alike has to list
// both.
inline constexpr int kCmdVectorizeSelectionNoUndo = 33741;
inline constexpr int kCmdLineType = 33742;
inline constexpr int kCmdRadiusChange = 33743;
inline constexpr int kCmdEndPointMove = 33744;
inline constexpr int kCmdEndPointOnElement = 33745;
inline constexpr int kCmdEndPointPerp = 33746;
inline constexpr int kCmdEndPointToElement = 33747;
inline constexpr int kCmdEndPointHorizontal = 33748;
inline constexpr int kCmdEndPointVertical = 33749;
inline constexpr int kCmdPolylineEdit = 33750;
inline constexpr int kCmdPolylineExplode = 33751;
inline constexpr int kCmdPolylineHeight = 33752;
inline constexpr int kCmdVectorizeText = 33753;
inline constexpr int kCmdEditText = 33754;
inline constexpr int kCmdCorner = 33755;
inline constexpr int kCmdCharRecog = 33756;
inline constexpr int kCmd3PointCorrect = 33757;
inline constexpr int kCmdMeasureChangeHorizontal = 33758;
inline constexpr int kCmdMeasureChangeVertical = 33759;
inline constexpr int kCmdMeasureChangeFree = 33760;
inline constexpr int kCmdJoin = 33761;
inline constexpr int kCmdSmoothing = 33762;
inline constexpr int kCmdMultiPointCorrect = 33763;
inline constexpr int kCmdInvertWait = 33764;
inline constexpr int kCmdGridCorrection = 33765;

// ---- layers, settings, view ------------------------------------------------------------------
inline constexpr int kCmdDeleteLayer = 33780;
inline constexpr int kCmdActiveLayer = 33781;
inline constexpr int kCmdAddLayer = 33782;
inline constexpr int kCmdLayerMove = 33783;
inline constexpr int kCmdLayerCopy = 33784;
inline constexpr int kCmdLayerImage = 33785;
// The document's point kinds; the Insert key steps through them.
inline constexpr int kCmdPointFree = 33790;
// The four kinds are consecutive, but a step by one has to wrap from 33793 to 33790: 33794 is
// unassigned and 33795 is the step command itself.
inline constexpr int kCmdPointExisting = 33791;
inline constexpr int kCmdPointIntersection = 33792;
inline constexpr int kCmdPointOnElement = 33793;
inline constexpr int kCmdPointModeStep = 33795;
inline constexpr int kCmdPointMode = 33800;
// The controls of the line-type and layer bars.
inline constexpr int kCtlLineWidth = 33801;
// Control ids share the number space of the commands around them, with 33800 before and 33805
// after, so a new command must not reuse 33801, 33803 or 33804.
inline constexpr int kCtlLineType = 33803;
inline constexpr int kCtlLayer = 33804;
inline constexpr int kCmdPointModeSettings = 33805;
inline constexpr int kCmdColorSettings = 33806;
inline constexpr int kCmdDefaultSettings = 33807;
inline constexpr int kCmdLineTypeSettings = 33808;
inline constexpr int kCmdShapeLineSettings = 33809;
inline constexpr int kCmdConvertSettings = 33810;
inline constexpr int kCmdTextConvertSettings = 33811;
inline constexpr int kCmdToggleRealSize = 33812;
inline constexpr int kCmdScaleSetting = 33813;
inline constexpr int kCmdWorkDirectory = 33814;
// Numbered after the 34007 to 34009 group and not with the settings above, so it lies outside any
// range over 338xx.
inline constexpr int kCmdHatchSpacing = 34011;
// Toolbar show and hide, bars 140 to 150 in that order (140's is kCmdToggleEditBar).
inline constexpr int kCmdToggleImageBar = 33830;
inline constexpr int kCmdToggleSelectBar = 33831;
inline constexpr int kCmdToggleModifyBar = 33832;
inline constexpr int kCmdToggleViewBar = 33833;
inline constexpr int kCmdToggleDrawBar = 33834;
inline constexpr int kCmdToggleLineTypeBar = 33835;
inline constexpr int kCmdToggleRotateCopyBar = 33836;
// 33837 is skipped here and 33841 further down, so a bar's number cannot be derived throughout by
// subtracting one constant from the id.
inline constexpr int kCmdToggleGuides = 33838;
inline constexpr int kCmdToggleMeasureBar = 33839;
inline constexpr int kCmdToggleConvertBar = 33840;
inline constexpr int kCmdToggleCommandBar = 33842;
inline constexpr int kCmdToggleLayerBar = 33843;
inline constexpr int kCmdCustomizeToolbars = 33844;
inline constexpr int kCmdRedisplay = 33847;
inline constexpr int kCmdResetZoom = 33850;
inline constexpr int kCmdViewAll = 33851;
inline constexpr int kCmdZoomIn = 33852;
inline constexpr int kCmdZoomOut = 33853;
inline constexpr int kCmdZoomRect = 33854;
inline constexpr int kCmdExchange = 33883;
inline constexpr int kCmdReselect = 33884;
inline constexpr int kCmdFigureColourMode = 33885;
// Belongs to the toolbar toggles but lies far outside 33830 to 33843, so a range test over those
// ids misses it.
inline constexpr int kCmdToggleEditBar = 59392;
inline constexpr int kCmdToggleStatusBar = 59393;

// ---- window and help ----------------------------------------------------------------------------
inline constexpr int kCmdCascade = 57650;
inline constexpr int kCmdTile = 57651;
inline constexpr int kCmdAbout = 57664;
inline constexpr int kCmdHelpContents = 57666;
