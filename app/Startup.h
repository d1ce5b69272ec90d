#pragma once

// Creates the main window, the data module and every other window through the application
// object, in the program's start-up order; the first becomes the main window, and the data
// module opens its connection and datasets before any window binds to it.
void CreateAllForms();

// The program's icon on every window: the icon theme's "magazin" (installed with the program),
// else the icons built into the program.
void UseProgramIcon();
