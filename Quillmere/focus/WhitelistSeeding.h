#pragma once

class ModelContext;

// Inserts the default whitelist preset the first time it runs on an installation.
void seedWhitelistPresets(ModelContext* context);
