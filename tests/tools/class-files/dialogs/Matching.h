/*
 * Holds one small class named after the file, with a C in front.
 */
#pragma once

class CMatching {
public:
    int value = 0;
};
