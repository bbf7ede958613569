// Plugs the review, the redaction editor and the outputs into the workspace page, and keeps
// the workspace's rules (auto-redaction, previews, design suggestion) running for its store.
import { createRef, useEffect, useState } from "react";
import type { WorkspacePageSlots } from "../workbench";
import { render_beautified_png } from "../beautify";
import { install_design_suggestion } from "../beautify_panel/design_rules";
import { EditorPanel } from "../editor/editor_panel";
import { manual_drawing_handlers } from "../editor/manual_drawing";
import type { OutputServices } from "../export/output_actions";
import { install_preview_rules } from "../export/preview_rules";
import { flatten_redactions_to_png } from "../flatten";
import type { WorkspaceStore } from "../workspace_state";
import { ImageOverlays } from "./image_overlays";
import { install_auto_redaction_rule, review_actions } from "./review_actions";
import { ResultPanels } from "./result_panels";

export function useReviewSlots(
  store: WorkspaceStore,
  services: OutputServices,
  showBeautify: boolean,
): Omit<WorkspacePageSlots, "scanControls"> {
  // eslint-disable-next-line react-hooks/refs -- the element is read only when a review action scrolls to it, after render
  const [fixed] = useState(() => {
    const annotatedImageRef = createRef<HTMLDivElement>();
    const actions = review_actions(store, {
      scrollToImage: () => annotatedImageRef.current?.scrollIntoView({ behavior: "smooth", block: "center" }),
    });
    return { annotatedImageRef, actions, handlers: manual_drawing_handlers(store) };
  });

  useEffect(() => {
    const stops = [
      install_auto_redaction_rule(store),
      install_preview_rules(store, { flatten: flatten_redactions_to_png, render: render_beautified_png }),
      install_design_suggestion(store),
    ];
    return () => stops.forEach((stop) => stop());
  }, [store]);

  return {
    annotatedImageRef: fixed.annotatedImageRef,
    annotatedImageProps: fixed.handlers,
    imageOverlays: <ImageOverlays />,
    editor: <EditorPanel services={services} />,
    resultPanels: <ResultPanels services={services} actions={fixed.actions} showBeautify={showBeautify} />,
  };
}
