import "./styles/app.css";
import { mount_front_end } from "./bridge/mount_front_end";

mount_front_end();
