#pragma once

// Gives the Workspace the viewer for each kind of resource.
void installViewerFactory();
