#pragma once

#include <QStringList>

class ModelContext;

// The desktop ids the default preset is made of, in order, where installed.
const QStringList& whitelistCandidates();
// Inserts the default whitelist preset "Coding" the first time it runs on an installation.
void seedWhitelistPresets(ModelContext* context);
