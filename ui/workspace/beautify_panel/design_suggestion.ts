// The design Snapveil proposes for a screenshot, and the order "Regenerate design" walks.
import { beautify_preset_copy, type BeautifyOptions, type BeautifyPresetId } from "../beautify";
import { classify_screenshot_content } from "./content_kind";

export const DEFAULT_BRIGHTNESS = 160;

const DARK_BELOW = 112;
const BRIGHT_ABOVE = 212;

function preset_rotation(text: string, brightness: number): readonly BeautifyPresetId[] {
  const kind = classify_screenshot_content(text);
  if (kind === "terminal") return ["terminal-showcase", "clean-dark", "gradient-studio"];
  if (kind === "dashboard") return ["gradient-studio", "clean-light", "clean-dark"];
  if (brightness < DARK_BELOW) return ["clean-dark", "gradient-studio", "minimal"];
  if (brightness > BRIGHT_ABOVE) return ["minimal", "clean-light", "gradient-studio"];
  return ["clean-light", "gradient-studio", "minimal"];
}

/** A copy of the preset at position `variant` (taken round, negatives included) of the screenshot's list. */
export function suggest_beautify_options(text: string, brightness = DEFAULT_BRIGHTNESS, variant = 0): BeautifyOptions {
  const rotation = preset_rotation(text, brightness);
  const index = ((variant % rotation.length) + rotation.length) % rotation.length;
  return beautify_preset_copy(rotation[index]);
}
