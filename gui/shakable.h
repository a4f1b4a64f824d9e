#pragma once

class QPropertyAnimation;
class QWidget;

// The shake of a window that refuses what was typed into it: three swings
// to the left and right of 5 percent of the window's width, in 0.4 seconds,
// at the window's own height, after which the window rests where it started.
class Shakable {
public:
    Shakable() = delete;

    static constexpr int NumberOfShakes = 3;
    static constexpr double DurationOfShake = 0.4;
    static constexpr double VigourOfShake = 0.05;
    // The name of the window's shake animation; a new shake replaces it.
    static constexpr const char* AnimationKey = "frameOrigin";

    // Starts the shake and answers its animation (a child of the window).
    static QPropertyAnimation* shake(QWidget* window);
};
