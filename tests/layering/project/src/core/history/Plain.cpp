// SPDX-License-Identifier: MIT
int historyValue()
{
    return 2;
}
