// An honest empty player: nothing loads, nothing plays. The real operations
// replace this file.
#include <cstring>

#include "player/player.h"

namespace player {

void ModInit() {}
void ModSetVolumes(uint16_t, uint16_t, uint16_t, uint16_t) {}
void ModPlay(uint16_t& result, uint16_t, uint16_t, uint16_t, uint16_t, const uint8_t*) { result = kPlayNotLoadable; }
void ModPlayZ(uint16_t& result, uint16_t, uint16_t, uint16_t, uint16_t, const char*) { result = kPlayNotLoadable; }
void ModStop() {}
void ModGetLevels(uint16_t& t4, uint16_t& t3, uint16_t& t2, uint16_t& t1) { t4 = t3 = t2 = t1 = 0; }
void ModGetSample(uint16_t, uint8_t* name, uint16_t& length) {
  name[0] = 0;
  length = 0;
}
void ModGetSampleZ(uint16_t, char* name, uint16_t& length) {
  name[0] = 0;
  length = 0;
}
void ModDeviceMenu(uint16_t& device) { device = 255; }
void ModGetStatus(uint16_t& halted, uint16_t& speed, uint16_t& order_position, uint16_t& row_offset) {
  halted = 1;
  speed = 6;
  order_position = row_offset = 0;
}
void ModSetPosition(uint16_t, uint16_t) {}
void ModPlaySample(uint16_t, uint16_t) {}
void ModPlaySampleOn(uint16_t, uint16_t, uint16_t) {}
void ModPlayBuffer(const int8_t*, uint16_t, uint16_t) {}
void ModPlayFile(uint16_t& result, uint16_t, const uint8_t*) { result = 1; }
void ModPlayFileZ(uint16_t& result, uint16_t, const char*) { result = 1; }
void ModConfigure(uint16_t, uint16_t, uint16_t, uint16_t) {}
void ModLoad(uint16_t& result, const uint8_t*) { result = kPlayNotLoadable; }
void ModLoadZ(uint16_t& result, const char*) { result = kPlayNotLoadable; }
void ModStart() {}
void ModUseModule(uint8_t* const[31], uint8_t*) {}

}  // namespace player
