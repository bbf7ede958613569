import { mount_front_end } from "./bridge/mount_front_end";
import "./styles/app.css";

mount_front_end();
