#include "editor/Editor.h"

// Where the top bar and the view menu meet the panels (RANDOM dock, RESET panel, HISTORY
// panel, pad panel). The panels are not built yet; when they are, these call their toggles.

void VeskPelquenEditor::closeOpenPanels()
{
    // In this order, each only when open: toggleRandomDock, toggleResetPanel, toggleHistory, toggleVeskPad.
}

void VeskPelquenEditor::rebuildPadPanel()
{
    // When the pad panel is open: toggleVeskPad twice.
}
