// Statements this process sends to the server: every libpq call that goes to it (each one
// round trip) is counted as it is made, by wrappers of the calls librecman uses.
#pragma once

long StatementsSent();
