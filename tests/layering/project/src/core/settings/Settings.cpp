// SPDX-License-Identifier: MIT
int settingsValue()
{
    return 1;
}
