// Fifty-move and repetition draws, from the per-ply stacks alone.
#pragma once

bool IsDraw();
