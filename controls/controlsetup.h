#pragma once

// Sets up, for the whole application, what every control of the program relies on: how
// screen readers learn what the program's own controls are (see accessibility.h). Called
// once, after the application object is made and before the first window, by main() and by
// the tests' set-up alike, so that the tests see the controls as the program's users do.
void SetUpControls();
