// The script area's own handlers and helpers; only game/script/ includes this.
#pragma once

#include <cstddef>

#include "game/script/script.h"

// Message and text commands.
int CommandMessage(const ScriptFields& fields);
int CommandName(const ScriptFields& fields);
int CommandRuby(const ScriptFields& fields);
int CommandMescat(const ScriptFields& fields);
int CommandChView(const ScriptFields& fields);

// Sound commands.
int CommandSeLoad(const ScriptFields& fields);
int CommandSeStop(const ScriptFields& fields);
int CommandSePlay(const ScriptFields& fields);
int CommandBgm(const ScriptFields& fields);

// Flow commands.
int CommandLabel(const ScriptFields& fields);
int CommandGoto(const ScriptFields& fields);
int CommandSelect(const ScriptFields& fields);
int CommandNescript(const ScriptFields& fields);
int CommandEnd(const ScriptFields& fields);
int CommandChaim(const ScriptFields& fields);

// Copies text into dst (size bytes), cut at a code page 932 character boundary.
void CopyText(char* dst, size_t size, const char* text);
