#pragma once
// The choosing half of the carousel (ScrollRectSnapController::SelectElement, VideoRewarded,
// LoadLevelSceneAsynchronously): the objects of the hand-selection scene it reaches by path
// and the waits of the curtain-covered start of the match.
namespace game::selection {

inline constexpr const char* Player1ContentPath = "ScrollRectPlayer1/ScrollObjectHolder";
inline constexpr const char* Player2ContentPath = "ScrollRectPlayer2/ScrollObjectHolder";
inline constexpr const char* LockAnimatorPath = "LockHolder/AnimationHolder";
inline constexpr const char* CanvasPath = "Canvas";
inline constexpr const char* ClickBlockerPath = "ClickBlocker";
inline constexpr const char* CurtainPath = "LoadingHolder/AnimationHolder";
inline constexpr const char* LevelSceneName = "Level";
inline constexpr const char* MainSceneName = "MainScene";

// From the choice to the start of the background load: the ready mark has time to show.
inline constexpr float ReadyShowWait = 0.7f;
// How long the curtain covers the screen before "Level" may start.
inline constexpr float CurtainCloseWait = 1.5f;

} // namespace game::selection
