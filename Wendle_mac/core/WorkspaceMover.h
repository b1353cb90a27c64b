#pragma once

class QWindow;

namespace wendle {

// Brings a top-level window to the workspace (virtual desktop) the user is on, so that showing
// an open window fetches it instead of sending the user to the workspace where it was left.
// Main thread only.
class WorkspaceMover {
public:
    virtual ~WorkspaceMover() = default;

    // Moves an open window to the current workspace; one already there, one shown on every
    // workspace, or a desktop without workspaces is left as it is.
    virtual void moveToCurrentWorkspace(QWindow *window) = 0;

    // Shared<WorkspaceMover>, which the composition root installs.
    static WorkspaceMover &shared();
};

} // namespace wendle
